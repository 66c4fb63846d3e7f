// CDialog and its data exchange.
#include <cstdio>

#include "quorlin/platform/framework_dialog.h"

namespace quorlin::framework {
namespace {

// Item texts are read through a buffer of this size, as the framework does.
constexpr int DDX_TEXT_BUFFER = 1024;

// Reads at most 1023 characters plus the terminator, so longer text is cut; a failed read leaves
// the zeroed buffer and gives an empty string.
std::string itemText(HWND dialog, int id) {
  char text[DDX_TEXT_BUFFER] = {};
  GetDlgItemTextA(dialog, id, text, DDX_TEXT_BUFFER);
  return text;
}

}  // namespace

void DDX_Text(CDataExchange& dx, int id, std::string& value) {
  // Once any exchange has failed, the rest are skipped, so only the first invalid field shows its
  // message and later members keep their values.
  if (dx.Failed()) return;
  if (dx.m_bSaveAndValidate)
    value = itemText(dx.m_hWnd, id);
  else
    SetDlgItemTextA(dx.m_hWnd, id, value.c_str());
}

void DDX_Text(CDataExchange& dx, int id, int& value) {
  if (dx.Failed()) return;
  if (!dx.m_bSaveAndValidate) {
    SetDlgItemInt(dx.m_hWnd, id, static_cast<UINT>(value), TRUE);
    return;
  }
  BOOL translated = FALSE;
  // The text is read as signed; translated stays FALSE for text that is not a whole number, and
  // then value keeps its old content.
  const auto number = static_cast<int>(GetDlgItemInt(dx.m_hWnd, id, &translated, TRUE));
  if (!translated) {
    // The prompt is shown once, and Fail makes UpdateData return false, so OnOK keeps the dialog
    // open.
    MessageBoxA(dx.m_hWnd, DDX_INTEGER_PROMPT, nullptr, MB_OK | MB_ICONEXCLAMATION);
    dx.Fail();
    return;
  }
  value = number;
}

void DDX_Check(CDataExchange& dx, int id, int& value) {
  if (dx.Failed()) return;
  // Only BST_CHECKED reads as 1, so an indeterminate box reads as 0; any nonzero value is written
  // as checked.
  if (dx.m_bSaveAndValidate)
    value = IsDlgButtonChecked(dx.m_hWnd, id) == BST_CHECKED ? 1 : 0;
  else
    CheckDlgButton(dx.m_hWnd, id, value ? BST_CHECKED : BST_UNCHECKED);
}

void DDX_CBIndex(CDataExchange& dx, int id, int& value) {
  if (dx.Failed()) return;
  // CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected, and writing -1 back clears
  // the selection.
  if (dx.m_bSaveAndValidate)
    value = static_cast<int>(SendDlgItemMessageA(dx.m_hWnd, id, CB_GETCURSEL, 0, 0));
  else
    SendDlgItemMessageA(dx.m_hWnd, id, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
  const INT_PTR result = platform::runModalDialog(template_, owner_, *this);
  // Clears the handle once the modal run returns, so no handle from that run stays in m_hWnd.
  m_hWnd = 0;
  return result;
}

bool CDialog::UpdateData(bool saveAndValidate) {
  CDataExchange dx(m_hWnd, saveAndValidate);
  DoDataExchange(dx);
  return !dx.Failed();
}

LRESULT CDialog::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The handle is stored on every message so that m_hWnd is set before OnInitDialog calls
  // UpdateData; messages other than these two return 0, meaning not handled.
  m_hWnd = window;
  if (message == WM_INITDIALOG) return OnInitDialog();
  if (message == WM_COMMAND) return OnCommand(wParam, lParam);
  return 0;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(false);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange&) {}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
  // BN_CLICKED is zero, so menu commands, whose high word is also zero, reach the switch as well.
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: OnOK(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    default: return FALSE;
  }
}

void CDialog::OnOK() {
  // When validation fails the dialog stays open, and the members keep whatever was read before the
  // failing field.
  if (UpdateData(true)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

}  // namespace quorlin::framework
