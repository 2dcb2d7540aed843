#pragma once
// The rows of a list screen as a table model: each row is 19 cells, the 17
// values of a record, its key and its change counter. The view asks only for the rows it draws,
// so a list of any length fills at once.
//
// A list of many rows would hold one text object for every cell, most of
// which nobody ever looks at. The cells are therefore kept as the store's
// UTF-8 bytes in one block (RowStore), and a cell becomes a text only when
// it is asked for: drawn, selected, sorted or exported.

#include "search/RowStore.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace screens {

// The rows a search found, kept as UTF-8 in one block.
using RowStore = search::RowStore;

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
    const RowStore& store() const { return store_; }

    void setRows(QList<QStringList> rows);
    void setRows(RowStore rows);
    void clear();
    const QStringList& captions() const { return captions_; }

private:
    QStringList captions_;
    RowStore store_;
    mutable QList<QStringList> rows_;
    mutable bool rowsMade_ = true;
};

}  // namespace screens
