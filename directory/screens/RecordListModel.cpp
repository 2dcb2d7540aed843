/*
 * Serves a list screen's rows from a RowStore, decoding a cell to text only when the view or a
 * caller asks for it. `rows()` builds a full list of texts on demand and caches it, guarded by
 * `rowsMade_`. Both `setRows` overloads reset the model, so views reload everything.
 */
#include "RecordListModel.h"

#include "search/OneLine.h"

namespace screens {

RecordListModel::RecordListModel(QStringList captions, QObject* parent)
    : QAbstractTableModel(parent),
      captions_(std::move(captions))
{}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a child level, which this flat table does not have.
    return parent.isValid() ? 0 : static_cast<int>(store_.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(captions_.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return search::oneLine(text(index.row(), index.column()));
    if (role == Qt::ToolTipRole) {
        // A value of several lines shows them all when the pointer rests on it.
        const QString t = text(index.row(), index.column());
        return search::hasLineBreak(t) ? QVariant(t) : QVariant();
    }
    return {};
}

QString RecordListModel::text(int row, int column) const
{
    // The column bound is `RowStore::kCells`, not the caption count. The key and counter cells can
    // be read even without captions. An out-of-range cell gives an empty text.
    if (row < 0 || row >= store_.size() || column < 0 || column >= RowStore::kCells)
        return QString();
    return store_.text(row, column);
}

QStringList RecordListModel::row(int row) const
{
    if (row < 0 || row >= store_.size())
        return {};
    return store_.row(row);
}

const QList<QStringList>& RecordListModel::rows() const
{
    // The first call after `setRows(RowStore)` decodes every row once. Later calls return the
    // cache until the rows are replaced.
    if (!rowsMade_) {
        QList<QStringList> rows;
        rows.reserve(store_.size());
        for (qsizetype r = 0; r < store_.size(); ++r)
            rows.append(store_.row(r));
        rows_ = std::move(rows);
        rowsMade_ = true;
    }
    return rows_;
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= captions_.size())
        return {};
    return captions_.at(section);
}

void RecordListModel::setRows(QList<QStringList> rows)
{
    // The store is built from `rows` before `rows` is moved into `rows_`. The given texts serve as
    // the cache, so `rows()` decodes nothing.
    RowStore s;
    for (const QStringList& r : rows)
        s.append(r);
    beginResetModel();
    store_ = std::move(s);
    rows_ = std::move(rows);
    rowsMade_ = true;
    endResetModel();
}

void RecordListModel::setRows(RowStore rows)
{
    beginResetModel();
    store_ = std::move(rows);
    rows_ = QList<QStringList>();
    // An empty store's cache is the empty list just set, so it counts as made.
    rowsMade_ = store_.isEmpty();
    endResetModel();
}

void RecordListModel::clear()
{
    setRows(RowStore());
}

}  // namespace screens
