#include "DetailsScreen.h"

#include <QGuiApplication>
#include <QScreen>

namespace screens {

DetailsScreen::DetailsScreen(const RecordKind& kind, ListHost& list, QWidget* parent)
    : RecordForm(kind, list, Mode::Details, parent)
{
    // Centred on the screen rather than over the list that opens it; a
    // window placed before it is shown keeps its place.
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

}  // namespace screens
