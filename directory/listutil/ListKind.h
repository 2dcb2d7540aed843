#pragma once
// What the sorting and the export of a list know of its record kind: the
// list screen's form, the columns a header click sorts and the spreadsheet
// file. The screens' kind description (screens/RecordKind.h) is one.

#include "store/RecordSchema.h"

#include <array>

namespace listutil {

struct ListKind {
    const char* listForm;                           // Form1 / Form6
    const char* exportFile;                         // spreadsheet export file name
    std::array<bool, store::kValueCount> sortable;  // list columns (0-based) a header click sorts
};

}  // namespace listutil
