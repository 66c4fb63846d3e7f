// The About box: template 1, modal, with no owner window.
#include "dialog_templates.h"
#include "quorlin/platform/framework_dialog.h"
#include "quorlin_ctrl.h"

namespace quorlin::control {

void CQuorlinCtrl::AboutBox() {
  framework::CDialog dialog(ABOUT_TEMPLATE, 0);
  dialog.DoModal();
}

}  // namespace quorlin::control
