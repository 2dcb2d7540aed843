#include "Centre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace widgets {

void centreOnScreen(QWidget* window)
{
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

}  // namespace widgets
