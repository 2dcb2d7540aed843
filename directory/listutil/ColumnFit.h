#pragma once
// Module5: fitting the columns of a report list to their content.

#include <QByteArrayView>
#include <QList>
#include <QStringList>

#include <memory>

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

// The measuring behind SutunlariSigdir, for a caller that sees every cell
// anyway while it fills a long list: add the cells as they are made (while
// they are fresh in memory), then apply the widths to the list. The result
// is that of SutunlariSigdir over the same cells.
class ColumnWidths {
public:
    explicit ColumnWidths(const QTreeView* list);
    ~ColumnWidths();
    ColumnWidths(const ColumnWidths&) = delete;
    ColumnWidths& operator=(const ColumnWidths&) = delete;

    void add(int column, const QString& text);
    // The same for a cell given as UTF-8.
    void add(int column, QByteArrayView utf8);
    void addRow(const QStringList& row);
    // Takes over the cells added to `other`, which must measure with the
    // same font. Two measurings may fill on two threads at once, each
    // from one thread, and then be merged.
    void merge(ColumnWidths& other);
    void apply(QTreeView* list);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace listutil
