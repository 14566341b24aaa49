#pragma once
// Windows opened at a size their screen can hold: with a large scale factor
// or on a small screen a designed size would put their buttons off it.

#include <QSize>

class QWidget;

namespace pelkora {

// Resizes the top-level `window` to `wanted`, or to as much of it as its
// screen's free area holds with room for the window manager's frame.
void ResizeWithinScreen(QWidget& window, QSize wanted);

} // namespace pelkora
