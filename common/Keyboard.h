#pragma once
// Keyboard conventions every window of a program shares.

class QApplication;
class QWidget;

namespace keyboard {

// Enter (Return or the keypad's) on a focused push button clicks it, in
// every window of the program, whether or not the button is a dialog's
// default. A button whose screen handles Enter itself is marked with
// handlesEnter() and left to it.
void pressButtonsOnEnter(QApplication& app);

// Marks a control whose Enter key its screen handles itself.
void handlesEnter(QWidget* control);

}  // namespace keyboard
