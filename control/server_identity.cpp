// What CQuorlinCtrl tells hosts about itself: misc status, its property
// page, its type name and its registered type library.
#include "module_resources.h"
#include "quorlin_ctrl.h"

namespace quorlin::control {

DWORD CQuorlinCtrl::GetMiscStatus() const { return QUORLIN_MISC_STATUS; }

std::vector<CLSID> CQuorlinCtrl::GetPropPageIDs() const { return {CLSID_QuorlinPropPage}; }

std::string CQuorlinCtrl::GetUserTypeName() const {
  return moduleString(m_bindings.moduleAddress, IDS_QUORLIN).value_or(COleControl::GetUserTypeName());
}

HRESULT CQuorlinCtrl::GetTypeLib(LCID locale, ITypeLib** library) {
  return LoadRegTypeLib(LIBID_QUORLINLib, 1, 0, locale, library);
}

}  // namespace quorlin::control
