// Popup menus as handles; tracking goes through the owner's window backend.
#include <algorithm>
#include <cstring>

#include "../kernel/handle_table.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/menu.h"

namespace quorlin::platform {
namespace {

// A menu held in the handle table under the Menu kind; its items are kept in the order they were
// appended.
class MenuObject final : public HandleObject {
 public:
  static constexpr HandleKind HANDLE_KIND = HandleKind::Menu;
  HandleKind kind() const noexcept override { return HANDLE_KIND; }
  std::vector<MenuItem> items;
};

// All bits set, the value the Win32 menu calls return when they fail.
constexpr UINT NO_ITEM = static_cast<UINT>(-1);
// Windows keeps menus to a few thousand items; a larger one is a fault.
constexpr size_t MAX_MENU_ITEMS = 4096;

// Sets ERROR_INVALID_HANDLE when the handle is unknown or is not a menu.
std::shared_ptr<MenuObject> menuOrError(HMENU handle) {
  auto menu = HandleTable::instance().find<MenuObject>(handle);
  if (!menu) SetLastError(ERROR_INVALID_HANDLE);
  return menu;
}

MenuItem* itemOf(MenuObject& menu, UINT id, UINT flags) {
  // By position, any item counts, separators included; by command, the first non-separator with
  // that id wins.
  if (flags & MF_BYPOSITION) return id < menu.items.size() ? &menu.items[id] : nullptr;
  auto found = std::find_if(menu.items.begin(), menu.items.end(),
                            [id](const MenuItem& item) { return !item.separator && item.id == id; });
  return found == menu.items.end() ? nullptr : &*found;
}

UINT stateOf(const MenuItem& item) {
  // A separator reports MF_SEPARATOR whatever its enabled flag says.
  if (item.separator) return MF_SEPARATOR;
  return item.enabled ? MF_ENABLED : MF_GRAYED;
}

bool isEnabledChoice(const std::vector<MenuItem>& items, UINT id) {
  // With duplicate ids, one enabled item is enough.
  return std::any_of(items.begin(), items.end(),
                     [id](const MenuItem& item) { return !item.separator && item.enabled && item.id == id; });
}

}  // namespace

// Returns a copy of the items; an unknown handle sets no error.
std::optional<std::vector<MenuItem>> menuItems(HMENU handle) {
  auto menu = HandleTable::instance().find<MenuObject>(handle);
  if (!menu) return std::nullopt;
  return menu->items;
}

}  // namespace quorlin::platform

using namespace quorlin::platform;

extern "C" {

HMENU WINAPI CreatePopupMenu() {
  const HMENU handle = HandleTable::instance().add(std::make_shared<MenuObject>());
  // The table's 0 handle is taken to mean it could not add the menu.
  if (handle == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

BOOL WINAPI DestroyMenu(HMENU menu) {
  // The kind is checked, so a handle to another kind of object fails.
  if (!HandleTable::instance().remove(menu, HandleKind::Menu)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI AppendMenuA(HMENU handle, UINT flags, UINT_PTR id, const char* text) {
  auto menu = menuOrError(handle);
  if (!menu) return FALSE;
  const bool separator = (flags & MF_SEPARATOR) != 0;
  // Separators need no text or id; other items need text and an id that fits the 16-bit word
  // WM_COMMAND carries.
  if (menu->items.size() >= MAX_MENU_ITEMS || (!separator && (!text || id > 0xFFFF))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MenuItem item;
  item.separator = separator;
  item.enabled = (flags & (MF_GRAYED | MF_DISABLED)) == 0;
  if (!separator) {
    item.id = static_cast<UINT>(id);
    // strnlen keeps the copy within QUORLIN_MAX_MENU_TEXT characters and reads no further.
    item.text.assign(text, strnlen(text, QUORLIN_MAX_MENU_TEXT));
  }
  menu->items.push_back(std::move(item));
  return TRUE;
}

UINT WINAPI EnableMenuItem(HMENU handle, UINT id, UINT flags) {
  auto menu = menuOrError(handle);
  if (!menu) return NO_ITEM;
  MenuItem* item = itemOf(*menu, id, flags);
  // Separators cannot be enabled; the old state, MF_ENABLED or MF_GRAYED, is returned.
  if (!item || item->separator) return NO_ITEM;
  const UINT previous = stateOf(*item);
  item->enabled = (flags & (MF_GRAYED | MF_DISABLED)) == 0;
  return previous;
}

int WINAPI GetMenuItemCount(HMENU handle) {
  auto menu = menuOrError(handle);
  // An invalid handle counts as -1.
  return menu ? static_cast<int>(menu->items.size()) : -1;
}

UINT WINAPI GetMenuItemID(HMENU handle, int position) {
  auto menu = menuOrError(handle);
  if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return NO_ITEM;
  const MenuItem& item = menu->items[static_cast<size_t>(position)];
  return item.separator ? NO_ITEM : item.id;
}

UINT WINAPI GetMenuState(HMENU handle, UINT id, UINT flags) {
  auto menu = menuOrError(handle);
  if (!menu) return NO_ITEM;
  const MenuItem* item = itemOf(*menu, id, flags);
  return item ? stateOf(*item) : NO_ITEM;
}

// The owner prepares the items first; the backend then shows what they have
// become. A choice of a disabled or unknown id is no choice.
BOOL WINAPI TrackPopupMenu(HMENU handle, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  auto window = findWindow(owner);
  // An invalid window sets ERROR_INVALID_HANDLE here; an invalid menu already set it in
  // menuOrError.
  if (!window || !menuOrError(handle)) {
    if (!window) SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The owner may change or destroy the menu while handling WM_INITMENUPOPUP, so the handle is
  // looked up again afterwards.
  SendMessageA(owner, WM_INITMENUPOPUP, static_cast<WPARAM>(handle), 0);
  auto menu = menuOrError(handle);
  if (!menu) return FALSE;
  // The backend works on a copy of the items, and the choice is checked against that copy.
  PopupMenu shown{menu->items, POINT{x, y}};
  const std::optional<UINT> choice = window->trackPopupMenu(shown);
  if (!choice || !isEnabledChoice(shown.items, *choice)) return FALSE;
  // With TPM_RETURNCMD the id is returned and no WM_COMMAND is sent.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(*choice);
  // Otherwise the choice goes to the owner as WM_COMMAND with notification code 0.
  SendMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(*choice), 0), 0);
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND handle, POINT* point) {
  auto window = findWindow(handle);
  if (!window || !point) {
    SetLastError(window ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The point is changed in place, moved by the window's screen origin.
  const POINT origin = window->screenOrigin();
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

}  // extern "C"
