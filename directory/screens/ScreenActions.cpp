#include "ScreenActions.h"

#include "ListHost.h"
#include "RecordKind.h"

namespace screens {

// Placeholders until the record screens exist.
void openEntryScreen(const RecordKind&, ListHost&) {}
void openEditScreen(const RecordKind&, ListHost&) {}
void openDetailsScreen(const RecordKind&, ListHost&) {}
void openCategoryScreen(const RecordKind&, ListHost&) {}

} // namespace screens
