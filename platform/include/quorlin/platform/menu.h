// Popup menus: made empty, filled with text items and separators, enabled
// or grayed by command id, tracked at a screen point and destroyed. Tracking
// sends WM_INITMENUPOPUP to the owner before the menu shows and WM_COMMAND
// with the chosen id after; the owner's window backend shows the menu and
// answers with the choice (the headless backend answers with what its
// caller scripted).
#pragma once

#include <optional>
#include <vector>

#include "quorlin/platform/user.h"

using HMENU = HANDLE;
using UINT_PTR = uintptr_t;

// WPARAM: the menu; LPARAM: its position in the parent (0 for a popup).
constexpr UINT WM_INITMENUPOPUP = 0x0117;
// WPARAM: the command id in the low word, the notification code in the high
// word (0 for a menu item); LPARAM: the control's window, 0 for a menu.
constexpr UINT WM_COMMAND = 0x0111;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RETURNCMD = 0x0100;

extern "C" {

QUORLIN_EXPORT HMENU WINAPI CreatePopupMenu();
QUORLIN_EXPORT BOOL WINAPI DestroyMenu(HMENU menu);
// MF_STRING with a text (copied; at most QUORLIN_MAX_MENU_TEXT characters are
// kept) or MF_SEPARATOR; MF_GRAYED or MF_DISABLED add the item disabled.
QUORLIN_EXPORT BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, const char* text);
// Sets the first item with command id `id` (or at position `id` with
// MF_BYPOSITION) to MF_ENABLED, MF_GRAYED or MF_DISABLED. Returns the
// item's previous state, or (UINT)-1 when there is no such item.
QUORLIN_EXPORT UINT WINAPI EnableMenuItem(HMENU menu, UINT id, UINT flags);
QUORLIN_EXPORT int WINAPI GetMenuItemCount(HMENU menu);
// The command id at `position`; (UINT)-1 for a separator or no item.
QUORLIN_EXPORT UINT WINAPI GetMenuItemID(HMENU menu, int position);
// MF_SEPARATOR, MF_GRAYED and MF_DISABLED bits of the item; (UINT)-1 when
// there is none.
QUORLIN_EXPORT UINT WINAPI GetMenuState(HMENU menu, UINT id, UINT flags);
// Shows `menu` with its top left corner at the screen point (x, y), owned by
// `owner`. Without TPM_RETURNCMD it returns nonzero when an item was chosen
// and sends WM_COMMAND for it; with TPM_RETURNCMD it returns the chosen id
// and sends nothing. 0 when nothing was chosen or on failure.
QUORLIN_EXPORT BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                                          const RECT* excluded);
// Client coordinates of the window to screen coordinates.
QUORLIN_EXPORT BOOL WINAPI ClientToScreen(HWND window, POINT* point);

}  // extern "C"

namespace quorlin::platform {

// The items of a live menu handle; nothing for a stale one.
QUORLIN_EXPORT std::optional<std::vector<MenuItem>> menuItems(HMENU menu);

}  // namespace quorlin::platform
