#include "RecordListModel.h"

namespace screens {

RecordListModel::RecordListModel(QStringList captions, QObject* parent)
    : QAbstractTableModel(parent), m_captions(std::move(captions))
{
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_store.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_captions.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return text(index.row(), index.column());
}

QString RecordListModel::text(int row, int column) const
{
    if (row < 0 || row >= m_store.size() || column < 0 || column >= RowStore::kCells)
        return QString();
    return m_store.text(row, column);
}

QStringList RecordListModel::row(int row) const
{
    if (row < 0 || row >= m_store.size())
        return {};
    return m_store.row(row);
}

const QList<QStringList>& RecordListModel::rows() const
{
    if (!m_rowsMade) {
        QList<QStringList> rows;
        rows.reserve(m_store.size());
        for (qsizetype r = 0; r < m_store.size(); ++r)
            rows.append(m_store.row(r));
        m_rows = std::move(rows);
        m_rowsMade = true;
    }
    return m_rows;
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= m_captions.size())
        return {};
    return m_captions.at(section);
}

void RecordListModel::setRows(QList<QStringList> rows)
{
    RowStore s;
    for (const QStringList& r : rows)
        s.append(r);
    beginResetModel();
    m_store = std::move(s);
    m_rows = std::move(rows);
    m_rowsMade = true;
    endResetModel();
}

void RecordListModel::setRows(RowStore rows)
{
    beginResetModel();
    m_store = std::move(rows);
    m_rows = QList<QStringList>();
    m_rowsMade = m_store.isEmpty();
    endResetModel();
}

void RecordListModel::clear() { setRows(RowStore()); }

} // namespace screens
