#pragma once
// The focused control always shows that it has the focus: the style draws
// its focus frame whatever brought the focus there (Tab, Enter moving to the
// next control, a click, the program itself). Qt's own styles draw it only
// after a Tab.

class QApplication;

namespace shell {
// Puts the application's style behind one that always draws focus frames.
void showFocusAlways(QApplication& app);
}  // namespace shell
