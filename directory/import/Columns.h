#pragma once
// Which directory value each column of a list fills, found by the column's
// caption: the directory's own captions and the usual Turkish and English
// names, compared after folding by the Turkish alphabet, with the Turkish
// letters read as their plain Latin ones and blanks and punctuation left
// out ("Cep Tel 1", "CEP TEL-1" and "cep tel-1" are one caption).

#include "screens/RecordKind.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace importing {

struct ColumnMap {
    // For each column of the list: the value (1..17) it fills, or 0.
    QList<int> value;
    // Captions of the columns that fill nothing, in list order. Empty
    // captions (the key column of an export) are not named.
    QStringList ignored;
    bool any() const;
};

ColumnMap matchColumns(const QStringList& header, screens::Kind kind);

// The comparison form of a caption.
QString captionKey(const QString& caption);

}  // namespace importing
