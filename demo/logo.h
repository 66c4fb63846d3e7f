// The maker's logo on the About form: 744 x 158 pixels, 256 colours, drawn
// here (a loupe-shaped Q and the name Quorlin on a deep-blue band).
#pragma once

#include <QImage>

namespace quorlin::demo {

constexpr int LOGO_WIDTH = 744;
constexpr int LOGO_HEIGHT = 158;

QImage makeLogo();

}  // namespace quorlin::demo
