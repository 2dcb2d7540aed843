#include "Centre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace seam {

void centreOnScreen(QWidget* window)
{
    // A window given its size keeps it; any other takes its content's.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    QScreen* screen = window->parentWidget() ? window->parentWidget()->screen()
                                             : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect r = window->frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    // Moving marks the window as placed, so a dialog is not put over its
    // parent when it is shown.
    window->move(r.topLeft());
}

}  // namespace seam
