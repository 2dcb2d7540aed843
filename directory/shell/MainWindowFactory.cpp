#include "MainWindow.h"

#include <QMainWindow>

namespace shell {
// Placeholder until the company list screen exists.
QWidget* createMainWindow()
{
    auto* w = new QMainWindow;
    w->setObjectName(QStringLiteral("Form1"));
    w->setWindowTitle(QStringLiteral("VELMORA"));
    return w;
}
}
