#pragma once
class QWidget;

namespace shell {
// Creates the main window (the company list screen), not yet shown. The
// splash screen shows it when its timer fires.
QWidget* createMainWindow();
}
