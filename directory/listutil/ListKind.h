#pragma once
// What the sorting and the export of a list know of its record kind: the
// list screen's form, the columns' captions, the columns a header click
// sorts and the spreadsheet file. The screens' kind description
// (screens/RecordKind.h) builds on it.

#include "store/RecordKind.h"
#include "store/RecordSchema.h"

#include <QString>
#include <QtGlobal>

#include <array>

namespace listutil {

struct ListKind {
    const char* listForm;                           // Form1 / Form6
    const char* exportFile;                         // spreadsheet export file name
    std::array<bool, store::kValueCount> sortable;  // list columns (0-based) a header click sorts
    // Captions of values 1..17 (index 0 = value 1) on lists, details and edit.
    std::array<const char*, store::kValueCount> labels;

    QString label(int value) const
    {
        Q_ASSERT(value >= 1 && value <= store::kValueCount);
        return QString::fromUtf8(labels[static_cast<size_t>(value - 1)]);
    }
};

const ListKind& listKind(store::Kind kind);

}  // namespace listutil
