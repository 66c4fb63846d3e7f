/*
 * Builds the property page, captioned with a module string, or with an empty caption when none is
 * found.
 */
#include "quorlin_prop_page.h"

#include "module_resources.h"

namespace quorlin::control {

CQuorlinPropPage::CQuorlinPropPage(const void* moduleAddress)
    : COlePropertyPage(moduleString(moduleAddress, IDS_QUORLIN_PPG_CAPTION).value_or("")) {}

}  // namespace quorlin::control
