#pragma once
// Module5: fitting the columns of a report list to their content.

#include "search/ColumnWidths.h"

#include <QList>
#include <QStringList>

class QTreeView;

namespace listutil {

// Sets every column of `list` to the width of its widest cell, and never
// narrower than its caption preceded by two blanks. Rows and their order
// are left as they are. A list without columns is left alone.
void SutunlariSigdir(QTreeView* list);

// The same, with the cells given directly (row r, column c = rows[r][c]),
// as the list screens hold them; spares reading every cell through the
// model.
void SutunlariSigdir(QTreeView* list, const QList<QStringList>& rows);

// The same, with the cells measured already (in the list's font) by a
// caller that saw every cell while it filled the list.
void SutunlariSigdir(QTreeView* list, search::ColumnWidths& widths);

// The measuring behind SutunlariSigdir in the list's font: add the cells as
// they are made, then apply the widths to the list. The result is that of
// SutunlariSigdir over the same cells.
class ColumnWidths : public search::ColumnWidths {
public:
    explicit ColumnWidths(const QTreeView* list);
    void apply(QTreeView* list) { SutunlariSigdir(list, *this); }
};

}  // namespace listutil
