#pragma once
// Places a window, sized to its content unless it was given a size, in the middle of the screen
// that its parent (or, without one, the primary screen) is on.

class QWidget;

namespace seam {
void centreOnScreen(QWidget* window);
}  // namespace seam
