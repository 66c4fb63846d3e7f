// Pictures of the runtime's template dialogs as the Qt backend draws them,
// for hosts that link no Qt themselves (`quorlin dialog` loads this library
// at run time): under a QApplication on Qt's offscreen platform, unless the
// caller chose another, `show` opens a dialog; the first template dialog it
// opens is saved as a PNG of its client area and closed as Esc closes it.
// Message boxes on the way are not shown: their text goes to stderr.
#pragma once

#include "quorlin/platform/win_types.h"

// 0 when the picture was written; 1 after one line on stderr (no dialog was
// shown, no QApplication could be made, the PNG could not be written).
extern "C" QUORLIN_EXPORT int QuorlinQtDialogPicture(const char* pngPath, int (*show)(void* context), void* context);
using QuorlinQtDialogPictureProc = int (*)(const char*, int (*)(void*), void*);
