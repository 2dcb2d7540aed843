#pragma once
// The rows of a list screen as a table model: each row is 18 cells, the 17
// values of a record and its key. The view asks only for the rows it draws,
// so a list of any length fills at once.

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace screens {

class RecordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordListModel(QStringList captions, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    const QList<QStringList>& rows() const { return m_rows; }
    void setRows(QList<QStringList> rows);
    void clear();
    void removeRowAt(int row);
    const QStringList& captions() const { return m_captions; }

private:
    QStringList m_captions;
    QList<QStringList> m_rows;
};

} // namespace screens
