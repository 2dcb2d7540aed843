#pragma once
// Sorting and export of a list screen's rows. A row is the list's 18 cells:
// values 1 to 17 and the key.

#include <QList>
#include <QStringList>

class QWidget;
namespace screens { struct RecordKind; }

namespace listutil {

// Sorts `rows` in place by the clicked column (0-based), flipping the
// shared order flag. Returns false, leaving the rows untouched, when the
// column is not sortable for the kind.
bool SortListView(QList<QStringList>& rows, int column, const screens::RecordKind& kind);

// The export of a list: asks for the folder, writes the kind's spreadsheet
// file with the captions and the rows in their current order, and shows the
// messages.
void exportList(QWidget* parent, const screens::RecordKind& kind, const QStringList& captions,
                const QList<QStringList>& rows);

} // namespace listutil
