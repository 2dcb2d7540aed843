#pragma once
// Button captions that fit their buttons. The buttons keep their places and
// sizes; every button of a window is set in one font size, the largest, up
// to the window's own, in which every caption fits on its button.

class QWidget;

namespace screens {
void fitStripCaptions(QWidget* window);
}
