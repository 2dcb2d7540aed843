#pragma once
// Sorting and export of a list screen's rows. A row is the list's 18 cells:
// values 1 to 17 and the key.

#include <QFileDevice>
#include <QList>
#include <QStringList>

#include "ListKind.h"

class QWidget;

namespace listutil {

// Sorts `rows` in place by the clicked column (0-based), flipping the
// shared order flag. Returns false, leaving the rows untouched, when the
// column is not sortable for the kind.
// The order flag is one per list, shared by its columns: the "SortOrder"
// property (0 ascending, 1 descending) of the list `ListView1` on the kind's
// list screen. A list that has none yet counts as descending, so the first
// click on a fresh screen sorts ascending. Without a list screen on show the
// flag is kept here, one per kind.
// The values of the order flag.
inline constexpr int kAscending = 0;
inline constexpr int kDescending = 1;

bool SortListView(QList<QStringList>& rows, int column, const ListKind& kind);

// The same with the order flag held by the caller (0 ascending, 1 descending;
// flipped before sorting).
bool SortListView(QList<QStringList>& rows, int column, const ListKind& kind, int& sortOrder);

// Whether a click on `column` (0-based) sorts a list of the kind: value 1,
// 2, 11, 12 or 13 of a company, 1, 2, 3, 11, 12 or 13 of a person.
bool isSortableColumn(const ListKind& kind, int column);

// The export of a list: asks for the folder, writes the kind's spreadsheet
// file with the captions and the rows in their current order, and shows the
// messages.
void exportList(QWidget* parent, const ListKind& kind, const QStringList& captions,
                const QList<QStringList>& rows);

// Why a file could not be written at `path`, in Turkish: a folder under
// the file's name, no write right, a full disk, a file that could not be
// replaced, or else a plain failure.
QString writeFailureReason(QFileDevice::FileError error, const QString& path);

// The export file of the kind in `folder`, with every "//" made "/".
QString exportPath(const QString& folder, const ListKind& kind);

}  // namespace listutil
