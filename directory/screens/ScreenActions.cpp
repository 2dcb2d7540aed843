#include "ScreenActions.h"

#include "CategoryScreen.h"
#include "DetailsScreen.h"
#include "EditScreen.h"
#include "EntryScreen.h"
#include "ListHost.h"
#include "RecordKind.h"
#include "Seam.h"

namespace screens {

// Every screen is made afresh for its opening, so it reads its categories
// anew, and is gone when it closes.

void openEntryScreen(const RecordKind& kind, ListHost& list)
{
    EntryScreen screen(kind, list, list.hostWidget());
    seam::showModal(&screen);
}

void openEditScreen(const RecordKind& kind, ListHost& list)
{
    const QStringList row = list.selectedRow();
    if (row.isEmpty())
        return;
    EditScreen screen(kind, list, list.hostWidget());
    screen.fillFrom(row);
    seam::showModal(&screen);
}

void openDetailsScreen(const RecordKind& kind, ListHost& list)
{
    const QStringList row = list.selectedRow();
    if (row.isEmpty())
        return;
    DetailsScreen screen(kind, list, list.hostWidget());
    screen.fill(row);
    seam::showModal(&screen);
}

void openCategoryScreen(const RecordKind& kind, ListHost& list)
{
    CategoryScreen screen(kind, list.hostWidget());
    seam::showModal(&screen);
}

}  // namespace screens
