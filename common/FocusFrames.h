#pragma once
// The focused control always shows that it has the focus: the style draws
// its focus frame whatever brought the focus there (Tab, Enter moving to the
// next control, a click, the program itself). Qt's own styles draw it only
// after a Tab, and on a button only faintly: a button's frame here is two
// pixels wide in the palette's highlight colour.

class QApplication;

namespace focus {
// Where a focused button's frame lies: this many pixels inside its edge,
// this many pixels wide, in the palette's highlight colour.
inline constexpr int kFocusInset = 2;
inline constexpr int kFocusWidth = 2;

// Puts the application's style behind one that always draws focus frames.
void showFocusAlways(QApplication& app);
}  // namespace focus
