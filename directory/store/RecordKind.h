#pragma once
// The two record kinds, company and person, as the store sees them: the
// statements of each kind and its tables. What the screens show of a kind
// (form names, captions, messages) is the screens' own
// (screens/RecordKind.h), built on this description.

#include "RecordSchema.h"

namespace store {

struct RecordKind {
    Kind kind;

    // Store statements.
    Sql list;              // statement 1 / 2
    Sql categoriesSorted;  // 3 / 4: list screen category box
    Sql categories;        // 5 / 6: entry, edit, details category box
    Sql categoryScreen;    // 7 / 8
    Sql insert;            // 9 / 10
    Sql update;            // 11 / 12
    Sql remove;            // 13 / 14
    Sql categoryAdd;       // 15 / 16
    Sql categoryDelete;    // 17 / 18

    // The kind's tables in firmalar.mdb (the catalogue's statements name
    // them in their texts).
    const char* table;          // KAYITLAR / KISILER
    const char* categoryTable;  // KATEGORI / KKATEGORI
};

const RecordKind& company();
const RecordKind& person();
// The kind's statements and tables by its tag (named apart from the screens'
// recordKind(), which argument-dependent lookup would also find).
const RecordKind& kindStatements(Kind kind);

}  // namespace store
