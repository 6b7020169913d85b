#pragma once

class QWidget;

namespace testsupport {

// Where a shown window stands among the X11 display's top-level windows,
// counted from the bottom of the stack: the window itself, or the frame a
// window manager put it in. -1 when it is not on the display (or the display
// is not X11).
int StackPlace(const QWidget& window);

}  // namespace testsupport
