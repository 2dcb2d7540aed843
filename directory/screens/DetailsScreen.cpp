#include "DetailsScreen.h"

namespace screens {

DetailsScreen::DetailsScreen(const RecordKind& kind, ListHost& list, QWidget* parent)
    : RecordForm(kind, list, Mode::Details, parent)
{
}

} // namespace screens
