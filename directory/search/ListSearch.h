#pragma once
// The list screens' search (DetayliAra without the screen): the records of
// one kind, of one category or of all, whose values hold a text, folded as
// Turkish::BuyukHarfYap folds (capitals and small letters alike). It returns
// the rows in the order of statement 1 / 2 and the measure of their cells for
// the column fitting, taken while each row is fresh in memory.

#include "ColumnWidths.h"
#include "RowStore.h"
#include "store/RecordSchema.h"

#include <QFont>
#include <QString>

#include <optional>

namespace search {

struct Found {
    RowStore rows;        // 19 cells each: the 17 values, the key, the change counter
    ColumnWidths widths;  // in the font given to the search
};

// `category`: the category the records must have, or none for all of them
// ("TÜMÜ"). The empty text finds every record with a value that is not
// empty. `font`: the font the cells are measured in. Throws
// store::StoreError.
//
// On database files the records read by the first search are kept, folded,
// for the searches after it (see FoldedRows): each of those first compares
// the database's change mark (store::changeMarker) with the one the rows
// were read at, and reads again when anything was committed since. Safe to
// call from several threads at once.
//
// On a server the server runs the search (store::ServerSearch) and sends
// the rows found only, in pieces; a server that cannot (see there) is
// searched as `searchRecordsUncached` searches.
Found searchRecords(store::Kind kind, const std::optional<QString>& category, const QString& text,
                    const QFont& font);

// The same search read from the store every time and tested on the desk,
// as every search was before the folded rows and the server search.
Found searchRecordsUncached(store::Kind kind, const std::optional<QString>& category,
                            const QString& text, const QFont& font);

// Drops the folded rows kept for `kind`.
void forgetFoldedRows(store::Kind kind);

}  // namespace search
