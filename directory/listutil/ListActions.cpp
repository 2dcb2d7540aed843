#include "ListActions.h"

namespace listutil {

// Placeholders until sorting and export exist.
bool SortListView(QList<QStringList>&, int, const screens::RecordKind&) { return false; }
void exportList(QWidget*, const screens::RecordKind&, const QStringList&, const QList<QStringList>&) {}

} // namespace listutil
