#pragma once
// The record screens a list screen opens. Each creates its screen, shows it
// modally through the seam and destroys it on close. The list screen has
// already shown its own message when there is no row to work on.

#include "RecordKind.h"

namespace screens {

class ListHost;

void openEntryScreen(const RecordKind& kind, ListHost& list);     // F2
void openEditScreen(const RecordKind& kind, ListHost& list);      // F4
void openDetailsScreen(const RecordKind& kind, ListHost& list);   // double click
void openCategoryScreen(const RecordKind& kind, ListHost& list);  // F5

}  // namespace screens
