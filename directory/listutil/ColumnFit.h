#pragma once
// Module5: fitting the columns of a report list to their content.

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

} // namespace listutil
