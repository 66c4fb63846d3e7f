// The context menu: built afresh on each right-button release from the
// customisation library's texts, enabled when it opens, and its commands
// carried out as a host's writes of Action and PageNumber would be.
#include <algorithm>
#include <array>

#include "quorlin_ctrl.h"

namespace quorlin::control {
namespace {

// One text of the customisation library fills this buffer.
constexpr int32_t MENU_TEXT_BUFFER = 64;

enum class MenuRow { Always, PreviousPage, NextPage, PageSeparator };

struct MenuEntry {
  int32_t textNumber;  // 0: a separator
  UINT command;
  MenuRow row;
};

constexpr std::array<MenuEntry, 15> MENU_LAYOUT{{
    {13, CMD_ZOOM_ALL, MenuRow::Always},
    {14, CMD_ZOOM_WINDOW, MenuRow::Always},
    {15, CMD_ZOOM_WIDTH, MenuRow::Always},
    {16, CMD_PAN, MenuRow::Always},
    {0, 0, MenuRow::Always},
    {17, CMD_PRINT, MenuRow::Always},
    {0, 0, MenuRow::Always},
    {18, CMD_ZOOM_UP, MenuRow::Always},
    {19, CMD_ZOOM_DOWN, MenuRow::Always},
    {0, 0, MenuRow::Always},
    {20, CMD_PREVIOUS_PAGE, MenuRow::PreviousPage},
    {21, CMD_NEXT_PAGE, MenuRow::NextPage},
    {0, 0, MenuRow::PageSeparator},
    {22, CMD_FILTERS, MenuRow::Always},
    {23, CMD_ABOUT, MenuRow::Always},
}};

// The commands that set Action, with the action each sets.
struct ActionCommand {
  UINT command;
  int16_t action;
};
constexpr std::array<ActionCommand, 7> ACTION_COMMANDS{{
    {CMD_ZOOM_ALL, rZoomAll},
    {CMD_ZOOM_WINDOW, rZoomWindow},
    {CMD_ZOOM_WIDTH, rZoomWidth},
    {CMD_PAN, rPan},
    {CMD_ZOOM_UP, rZoomUp},
    {CMD_ZOOM_DOWN, rZoomDown},
    {CMD_PRINT, rPrint},
}};

class UniqueMenu {
 public:
  UniqueMenu() : menu_(CreatePopupMenu()) {}
  ~UniqueMenu() {
    if (menu_) DestroyMenu(menu_);
  }
  UniqueMenu(const UniqueMenu&) = delete;
  UniqueMenu& operator=(const UniqueMenu&) = delete;
  HMENU get() const { return menu_; }

 private:
  HMENU menu_;
};

}  // namespace

bool CQuorlinCtrl::IsMenuRowPresent(int row) const {
  const int32_t pages = GetNumPages();
  switch (static_cast<MenuRow>(row)) {
    case MenuRow::PreviousPage: return pages > 1 && m_pageNumber > 0;
    case MenuRow::NextPage: return pages > 1 && m_pageNumber < pages - 1;
    case MenuRow::PageSeparator: return pages > 1;
    case MenuRow::Always: break;
  }
  return true;
}

// Every item goes in as an enabled text item; the hook's result is not
// looked at, so a number it has no text for shows an empty item.
void CQuorlinCtrl::ShowContextMenu(PagePoint at) {
  if (!m_enableContextMenu) return;
  const UniqueMenu menu;
  if (!menu.get()) return;
  for (const MenuEntry& entry : MENU_LAYOUT) {
    if (!IsMenuRowPresent(static_cast<int>(entry.row))) continue;
    if (entry.textNumber == 0) {
      AppendMenuA(menu.get(), MF_SEPARATOR, 0, nullptr);
      continue;
    }
    char text[MENU_TEXT_BUFFER] = {};
    GetHook().HookGetText(entry.textNumber, text, MENU_TEXT_BUFFER);
    text[MENU_TEXT_BUFFER - 1] = '\0';
    AppendMenuA(menu.get(), MF_STRING, entry.command, text);
  }
  POINT screen{at.x, at.y};
  ClientToScreen(GetControlWindow(), &screen);
  TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, screen.x, screen.y, 0,
                 GetControlWindow(), nullptr);
}

void CQuorlinCtrl::OnInitMenuPopup(HMENU menu) {
  COleControl::OnInitMenuPopup(menu);
  const auto enable = [menu](UINT command) { EnableMenuItem(menu, command, MF_BYCOMMAND | MF_ENABLED); };
  if (IsDocumentLoaded()) {
    for (const ActionCommand& c : ACTION_COMMANDS) enable(c.command);
    const int32_t pages = GetNumPages();
    if (pages > 1) {
      if (m_pageNumber > 0) enable(CMD_PREVIOUS_PAGE);
      if (m_pageNumber < pages - 1) enable(CMD_NEXT_PAGE);
    }
  }
  if (m_filterCount != 0) enable(CMD_FILTERS);
  enable(CMD_ABOUT);
}

void CQuorlinCtrl::OnCommand(UINT command) {
  const auto action = std::find_if(ACTION_COMMANDS.begin(), ACTION_COMMANDS.end(),
                                   [command](const ActionCommand& c) { return c.command == command; });
  if (action != ACTION_COMMANDS.end()) {
    m_action = action->action;
    OnActionChanged();
    return;
  }
  switch (command) {
    case CMD_PREVIOUS_PAGE:
      if (m_pageNumber > 0) {
        --m_pageNumber;
        OnPageNumberChanged();
      }
      break;
    case CMD_NEXT_PAGE:
      if (m_pageNumber < GetNumPages() - 1) {
        ++m_pageNumber;
        OnPageNumberChanged();
      }
      break;
    case CMD_ABOUT:
      if (GetHook().HookAbout(GetControlWindow()) == 0) AboutBox();
      break;
    case CMD_FILTERS: FilterList(); break;
    default: break;
  }
}

}  // namespace quorlin::control
