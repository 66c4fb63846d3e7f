// Pictures of the runtime's template dialogs as the Qt backend draws them,
// for hosts that link no Qt themselves (`quorlin dialog` loads this library
// at run time): under a QApplication on Qt's offscreen platform, unless the
// caller chose another, `show` opens a dialog; the first template dialog it
// opens is saved as a PNG of its client area and closed as Esc closes it.
// Message boxes on the way are not shown: their text goes to stderr.
#pragma once

#include <cstdint>

#include "quorlin/platform/win_types.h"

// 0 when the picture was written; 1 after one line on stderr (no dialog was
// shown, no QApplication could be made, the PNG could not be written).
extern "C" QUORLIN_EXPORT int QuorlinQtDialogPicture(const char* pngPath, int (*show)(void* context), void* context);
using QuorlinQtDialogPictureProc = int (*)(const char*, int (*)(void*), void*);

// A popup menu's items as the Qt backend shows them, saved as a PNG: `count`
// items, each a text (ignored for a separator), a command id and flags.
constexpr int32_t QUORLIN_MENU_PICTURE_SEPARATOR = 1;
constexpr int32_t QUORLIN_MENU_PICTURE_GRAYED = 2;
// 0 when the picture was written; 1 after one line on stderr.
extern "C" QUORLIN_EXPORT int QuorlinQtMenuPicture(const char* pngPath, const char* const* texts, const UINT* ids,
                                                   const int32_t* flags, int32_t count);
using QuorlinQtMenuPictureProc = int (*)(const char*, const char* const*, const UINT*, const int32_t*, int32_t);
