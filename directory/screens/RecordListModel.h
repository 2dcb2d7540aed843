#pragma once
// The rows of a list screen as a table model: each row is 18 cells, the 17
// values of a record and its key. The view asks only for the rows it draws,
// so a list of any length fills at once.
//
// A list of many rows would hold one text object for every cell, most of
// which nobody ever looks at. The cells are therefore kept as the store's
// UTF-8 bytes in one block (RowStore), and a cell becomes a text only when
// it is asked for: drawn, selected, sorted or exported.

#include <QAbstractTableModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

#include <vector>

namespace screens {

// Rows of a fixed number of cells, as UTF-8 in one block.
class RowStore {
public:
    static constexpr int kCells = 18;

    qsizetype size() const { return static_cast<qsizetype>(m_ends.size() / kCells); }
    bool isEmpty() const { return m_ends.empty(); }

    // Appends a row of kCells cells given as UTF-8 (a cell without data is
    // empty).
    void append(const QByteArrayView* cells);
    void append(const QStringList& row);
    // Room for `rows` rows of `bytes` bytes in all, so that a store filled
    // row by row is not copied as it grows.
    void reserve(qsizetype rows, qsizetype bytes);

    QByteArrayView cell(qsizetype row, int column) const;
    QString text(qsizetype row, int column) const;
    QStringList row(qsizetype row) const;

    // One store holding the rows of `parts` in the given order: `order`
    // names each row by its part and its index there. The parts are left
    // empty.
    struct RowRef {
        int part;
        qsizetype row;
    };
    static RowStore gather(std::vector<RowStore>& parts, const std::vector<RowRef>& order);

private:
    QByteArray m_text;
    // For every row, the end of each of its cells in m_text; a row's first
    // cell begins where the previous row's last cell ends (m_starts).
    std::vector<qsizetype> m_ends;
    std::vector<qsizetype> m_starts;
};

class RecordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordListModel(QStringList captions, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Every row as texts; made when first asked for after the rows changed.
    const QList<QStringList>& rows() const;
    QStringList row(int row) const;
    QString text(int row, int column) const;
    const RowStore& store() const { return m_store; }

    void setRows(QList<QStringList> rows);
    void setRows(RowStore rows);
    void clear();
    const QStringList& captions() const { return m_captions; }

private:
    QStringList m_captions;
    RowStore m_store;
    mutable QList<QStringList> m_rows;
    mutable bool m_rowsMade = true;
};

} // namespace screens
