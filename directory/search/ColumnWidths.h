#pragma once
// Measuring the cells of a list's columns in a font, for a caller that sees
// every cell anyway while it fills a long list (the list search): add the
// cells as they are made, while they are fresh in memory, then ask each
// column's widest width. listutil/ColumnFit applies the widths to a list.

#include <QByteArrayView>
#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>

namespace search {

class ColumnWidths {
public:
    explicit ColumnWidths(const QFont& font);
    ~ColumnWidths();
    ColumnWidths(ColumnWidths&&) noexcept;
    ColumnWidths& operator=(ColumnWidths&&) noexcept;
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

    // The width of the widest cell added to `column`, and at least that of
    // `atLeast`, in pixels of the font.
    qreal widest(int column, const QString& atLeast);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace search
