#pragma once
// Button captions that fit their buttons. The buttons keep their places and
// sizes; the buttons of one strip (the buttons that share a parent) are set
// in one font size, the largest, up to the window's own, in which every
// caption of the strip fits on its button.

class QWidget;

namespace screens {
void fitStripCaptions(QWidget* window);
}
