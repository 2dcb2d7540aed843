#pragma once
// The rows of a list as the store's UTF-8 bytes in one block: a list of many
// rows would otherwise hold one text object for every cell, most of which
// nobody ever looks at. A cell becomes a text only when asked for.

#include "store/RecordSchema.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <vector>

namespace search {

// Rows of a fixed number of cells, as UTF-8 in one block.
class RowStore {
public:
    // The 17 values of a record, its key and its change counter.
    static constexpr int kCells = store::kValueCount + 2;

    qsizetype size() const { return static_cast<qsizetype>(ends_.size() / kCells); }
    bool isEmpty() const { return ends_.empty(); }

    // Appends a row of kCells cells given as UTF-8 (a cell without data is
    // empty).
    void append(const QByteArrayView* cells);
    void append(const QStringList& row);
    // The rows `rows` of this store, in that order, as a store of their
    // own that shares this one's block of text (nothing is copied but the
    // cell ends).
    RowStore select(const std::vector<qsizetype>& rows) const;
    // The bytes of a row's cells, one after another.
    qsizetype rowBytes(qsizetype row) const;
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
    QByteArray text_;
    // For every row, the end of each of its cells in text_; a row's first
    // cell begins where the previous row's last cell ends (starts_).
    std::vector<qsizetype> ends_;
    std::vector<qsizetype> starts_;
};

}  // namespace search
