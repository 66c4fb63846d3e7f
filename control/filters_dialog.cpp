// The Filters dialog: shows the engine's filter table one record at a time
// and stores the edited priority and exclusion back into the record when
// another filter is selected and on Close.
#include "filters_dialog.h"

#include <array>
#include <cstring>

#include "dialog_templates.h"
#include "quorlin_ctrl.h"

namespace quorlin::control {
namespace {

// The customisation library's texts 1 to 12 replace these controls' texts.
constexpr std::array<int, 12> LABEL_FOR_TEXT{222, 223, 224, 225, 226, 227, 228, 229, 219, 218, 230, 1};
constexpr int32_t LABEL_TEXT_BUFFER = 200;
constexpr int PRIORITY_SPIN_MAXIMUM = 100;
constexpr uint32_t PRIORITY_HIGH_HALF = 0xFFFF0000u;

// A fixed-size text field that a filter may have filled to the last byte.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

std::string FormatFilterVersion(uint16_t version) {
  std::string text;
  if (version < 0x1000) {
    text = std::to_string((version >> 8) & 0xFF) + "." + std::to_string((version >> 4) & 0xF) + ".";
  } else {
    text = std::to_string((version >> 12) & 0xF) + "." + std::to_string((version >> 8) & 0xF) + ".";
    if ((version >> 4) & 0xF) text += std::to_string((version >> 4) & 0xF) + ".";
  }
  if (version & 0xF) text += std::string(1, static_cast<char>(0x40 + (version & 0xF))) + ".";
  return text;
}

CFiltersDialog::CFiltersDialog(HWND owner, EngineApi& engine, HookApi& hook, HKEY settingsKey,
                               BOOL setupAllowed)
    : CDialog(FILTERS_TEMPLATE, owner),
      engine_(engine),
      hook_(hook),
      settingsKey_(settingsKey),
      setupAllowed_(setupAllowed) {}

void CFiltersDialog::DoDataExchange(framework::CDataExchange& dx) {
  framework::DDX_Text(dx, IDC_FILTER_DESIGNER, designer_);
  framework::DDX_Text(dx, IDC_FILTER_NAME, name_);
  framework::DDX_Text(dx, IDC_FILTER_FILE_TYPE, fileType_);
  framework::DDX_Text(dx, IDC_FILTER_VERSION, version_);
  framework::DDX_Check(dx, IDC_FILTER_EXCLUDE, excluded_);
  framework::DDX_Text(dx, IDC_FILTER_PRIORITY, priority_);
}

BOOL CFiltersDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  filters_ = engine_.GetFilterList(&filterCount_);
  if (!filters_ || filterCount_ <= 0) {
    filterCount_ = 0;
    // With no filter there is nothing to set up: index 0 of an empty table
    // must not reach the engine.
    EnableWindow(GetDlgItem(m_hWnd, IDC_FILTER_SETUP), FALSE);
    return TRUE;
  }
  for (int32_t i = 0; i < filterCount_; ++i) {
    const std::string line = fieldText(filters_[i].fileTypeText);
    SendDlgItemMessageA(m_hWnd, IDC_FILTER_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  shown_ = 0;
  SendDlgItemMessageA(m_hWnd, IDC_FILTER_LIST, LB_SETCURSEL, static_cast<WPARAM>(shown_), 0);
  ShowFilter();
  SendDlgItemMessageA(m_hWnd, IDC_FILTER_PRIORITY_SPIN, UDM_SETRANGE, 0, MAKELPARAM(PRIORITY_SPIN_MAXIMUM, 0));
  ReplaceLabels();
  return TRUE;
}

void CFiltersDialog::ReplaceLabels() {
  for (size_t i = 0; i < LABEL_FOR_TEXT.size(); ++i) {
    char text[LABEL_TEXT_BUFFER] = {};
    if (hook_.HookGetText(static_cast<int32_t>(i + 1), text, LABEL_TEXT_BUFFER) == 0) continue;
    text[LABEL_TEXT_BUFFER - 1] = '\0';
    SetDlgItemTextA(m_hWnd, LABEL_FOR_TEXT[i], text);
  }
}

void CFiltersDialog::ShowFilter() {
  if (filterCount_ == 0) return;
  const FilterDescriptor& filter = filters_[shown_];
  SetDlgItemTextA(m_hWnd, IDC_FILTER_DESIGNER, fieldText(filter.designer).c_str());
  SetDlgItemTextA(m_hWnd, IDC_FILTER_NAME, fieldText(filter.name).c_str());
  SetDlgItemTextA(m_hWnd, IDC_FILTER_FILE_TYPE, fieldText(filter.fileTypeText).c_str());
  SetDlgItemTextA(m_hWnd, IDC_FILTER_EXTENSION, fieldText(filter.extension).c_str());
  SetDlgItemTextA(m_hWnd, IDC_FILTER_VERSION, FormatFilterVersion(filter.version).c_str());
  const auto priority = static_cast<uint16_t>(static_cast<uint32_t>(filter.priority) & 0xFFFF);
  SendDlgItemMessageA(m_hWnd, IDC_FILTER_PRIORITY_SPIN, UDM_SETPOS, 0, MAKELPARAM(priority, 0));
  // After the up-down control, which writes its own (range-bound) position
  // into the box: the box shows the record's number as it is.
  SetDlgItemInt(m_hWnd, IDC_FILTER_PRIORITY, priority, FALSE);
  CheckDlgButton(m_hWnd, IDC_FILTER_EXCLUDE, filter.excluded ? BST_CHECKED : BST_UNCHECKED);
  EnableWindow(GetDlgItem(m_hWnd, IDC_FILTER_SETUP), setupAllowed_ && filter.hasSetup ? TRUE : FALSE);
}

// Only the priority's lower two bytes are the dialog's; a text that is not
// a number stores 0.
void CFiltersDialog::StoreFilter() {
  if (filterCount_ == 0) return;
  FilterDescriptor& filter = filters_[shown_];
  const auto typed = static_cast<int32_t>(GetDlgItemInt(m_hWnd, IDC_FILTER_PRIORITY, nullptr, TRUE));
  const uint32_t low = static_cast<uint16_t>(typed);
  filter.priority = static_cast<int32_t>((static_cast<uint32_t>(filter.priority) & PRIORITY_HIGH_HALF) | low);
  filter.excluded = IsDlgButtonChecked(m_hWnd, IDC_FILTER_EXCLUDE) == BST_CHECKED ? 1 : 0;
}

BOOL CFiltersDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  if (id == IDC_FILTER_LIST && code == LBN_SELCHANGE) {
    StoreFilter();
    const auto line = static_cast<int32_t>(SendDlgItemMessageA(m_hWnd, IDC_FILTER_LIST, LB_GETCURSEL, 0, 0));
    shown_ = line >= 0 && line < filterCount_ ? line : 0;
    ShowFilter();
  } else if (id == IDC_FILTER_CLOSE && code == BN_CLICKED) {
    StoreFilter();
  } else if (id == IDC_FILTER_SETUP && code == BN_CLICKED && filterCount_ > 0) {
    engine_.SetupFilter(m_hWnd, shown_, 0, settingsKey_);
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CQuorlinCtrl::FilterList() {
  CFiltersDialog dialog(GetControlWindow(), GetEngine(), GetHook(), m_settingsKey.get(), m_filterSetupEnable);
  dialog.DoModal();
}

}  // namespace quorlin::control
