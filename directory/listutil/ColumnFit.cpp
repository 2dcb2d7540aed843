/*
 * Sizes each column of a report list to its content. The two overloads taking rows or reading the
 * model build a ColumnWidths measurer in the list's font, feed it every cell, then apply it, which
 * leads to the overload that resizes sections from the measured widths. Nothing is done without a
 * list and a model.
 */
#include "ColumnFit.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace listutil {

ColumnWidths::ColumnWidths(const QTreeView* list) : search::ColumnWidths(list->font())
{}

void SutunlariSigdir(QTreeView* list, search::ColumnWidths& widths)
{
    if (!list || !list->model())
        return;
    const int columns = list->model()->columnCount();
    QHeaderView* header = list->header();
    // The item view draws a cell's text inside a margin on either side.
    const int margin =
        2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    for (int i = 0; i < columns; ++i) {
        // The caption, with two blanks before it, is the narrowest a column
        // may be.
        const QString caption =
            QStringLiteral("  ") + list->model()->headerData(i, Qt::Horizontal).toString();
        // The measured width is rounded up, so a fractional text width never leaves the last
        // character clipped.
        int width = static_cast<int>(std::ceil(widths.widest(i, caption))) + margin;
        // In a decorated tree, the first column's text starts after the branch indentation.
        if (i == 0 && list->rootIsDecorated())
            width += list->indentation();
        // The header's own size hint sets a floor on the width.
        header->resizeSection(i, std::max(width, header->sectionSizeHint(i)));
    }
}

void SutunlariSigdir(QTreeView* list, const QList<QStringList>& rows)
{
    if (!list || !list->model())
        return;
    ColumnWidths widths(list);
    for (const QStringList& row : rows)
        widths.addRow(row);
    widths.apply(list);
}

void SutunlariSigdir(QTreeView* list)
{
    if (!list || !list->model())
        return;
    const QAbstractItemModel* model = list->model();
    ColumnWidths widths(list);
    for (int r = 0, n = model->rowCount(); r < n; ++r)
        for (int c = 0, m = model->columnCount(); c < m; ++c)
            widths.add(c, model->index(r, c).data().toString());
    widths.apply(list);
}

}  // namespace listutil
