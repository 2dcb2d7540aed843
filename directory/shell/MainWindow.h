#pragma once
// The main window (Form1): the company list screen with the shell's buttons
// around it. It opens the person list (F6) and the tools screen (F7), and
// the program ends only through its safe exit; the close box is refused.

#include "screens/ListScreen.h"

class QWidget;

namespace shell {

class MainWindow : public screens::ListScreen {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    void openPersonList();  // Button2, F6
    void openTools();       // Button4, F7
    void guvenliCikis();    // Button7

protected:
    bool functionKey(int key) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
};

// Creates the main window (the company list screen), not yet shown. The
// splash screen shows it when its timer fires.
QWidget* createMainWindow();

}  // namespace shell
