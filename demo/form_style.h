// What both forms share: the dialog font, placing a component at its
// position and size in its parent, and centring a form on the screen.
#pragma once

#include <QFont>
#include <QWidget>

namespace quorlin::demo {

// "MS Sans Serif" of height -10 (a 10-pixel em) at 96 pixels per inch. The
// face is the runtime's stand-in for it, Liberation Sans, which fontconfig finds.
QFont dialogFont();

// left, top, width, height in pixels relative to the parent.
void place(QWidget* component, int left, int top, int width, int height);

// left = screen width div 2 - form width div 2, top likewise with the heights.
void centreOnScreen(QWidget* form);

// The form's caption.
inline constexpr const char* FORM_CAPTION = "Corvalen ActiveX DEMO";

}  // namespace quorlin::demo
