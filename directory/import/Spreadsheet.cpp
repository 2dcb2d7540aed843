/*
 * Converts number cells to text and builds sheets cell by cell for the XML readers, then joins the
 * sheets into one table. SheetBuilder grows a row only as far as a stored value needs. It counts
 * every padding cell against kCellLimit, and because start() never resets cells_, the limit covers
 * all sheets of one file. Merged ranges are recorded as they come and filled in finish(), after
 * all of the sheet's values are in place. tableOfSheets picks each sheet's caption row and
 * collects the non-blank rows below it, numbered by their place in the sheet.
 */
#include "Spreadsheet.h"

#include "Columns.h"

#include <cmath>
#include <utility>

namespace importing {

// Example: 42.0 with digits 5 gives "00042", -3.0 gives "-3", and 0.5 goes to the 'g' branch with
// 15 significant digits, giving "0.5".
QString numberText(double value, int digits)
{
    // Below 1e15 in magnitude the whole value fits qint64 exactly, so the cast loses nothing.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        // Only non-negative values are padded; rightJustified does not cut a number longer than
        // digits.
        if (value >= 0 && digits > 0)
            return QString::number(static_cast<qint64>(value)).rightJustified(digits, u'0');
        return QString::number(static_cast<qint64>(value));
    }
    return QString::number(value, 'g', 15);
}

namespace {

// How many non-blank rows at the top of a sheet are searched for the caption row.
constexpr qsizetype kTitleRows = 10;

bool blank(const QStringList& cells)
{
    for (const QString& c : cells)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

// Only exactly empty strings are dropped, so a trailing cell holding blanks still counts in the
// comparison.
QStringList withoutTrailingBlanks(QStringList cells)
{
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
    return cells;
}

}  // namespace

void SheetBuilder::start(const QString& name)
{
    // cells_ is left as it is, so the cell limit keeps counting across the file's sheets.
    sheet_ = Sheet{name, {}, {}};
    merges_.clear();
}

QStringList& SheetBuilder::row(qsizetype index)
{
    if (index >= sheet_.rows.size()) {
        // Each new row counts as one cell, so long runs of blank rows also use up the limit;
        // example: row(9) on an empty sheet adds 10.
        cells_ += index + 1 - sheet_.rows.size();
        if (cells_ > kCellLimit)
            throw tooManyCells(path_);
        sheet_.rows.resize(index + 1);
    }
    return sheet_.rows[index];
}

void SheetBuilder::put(qsizetype index, int column, const QString& value)
{
    if (value.isEmpty() || index < 0 || column < 0)
        return;
    if (column >= kFarColumn) {
        // The row is still created so that its index is valid for farRows and for tableOfSheets.
        row(index);
        sheet_.farRows.insert(index);
        return;
    }
    QStringList& r = row(index);
    if (r.size() <= column) {
        // Example: a row of 2 cells receiving column 5 grows by 4 cells.
        cells_ += column + 1 - r.size();
        if (cells_ > kCellLimit)
            throw tooManyCells(path_);
        r.resize(column + 1);
    }
    r[column] = value;
}

void SheetBuilder::merge(qsizetype row1, int column1, qsizetype row2, int column2)
{
    if (row1 >= 0 && column1 >= 0 && row2 >= row1 && column2 >= column1)
        merges_.append({row1, column1, row2, column2});
}

Sheet SheetBuilder::finish()
{
    // Merges whose first cell is empty or lies below the last row are skipped. Rows are clamped to
    // those that exist and columns to below kFarColumn, and only empty cells are filled. Example:
    // A in (0,0) merged to (3,0) on a 2-row sheet fills only row 1.
    for (const Range& m : std::as_const(merges_)) {
        if (m.row1 >= sheet_.rows.size())
            continue;
        const QString value = sheet_.rows[m.row1].value(m.column1);
        if (value.isEmpty())
            continue;
        const qsizetype lastRow = std::min<qsizetype>(m.row2, sheet_.rows.size() - 1);
        for (qsizetype r = m.row1; r <= lastRow; ++r)
            for (int c = m.column1; c <= std::min(m.column2, kFarColumn - 1); ++c)
                if (sheet_.rows[r].value(c).isEmpty())
                    put(r, c, value);
    }
    merges_.clear();
    // Leaves an empty sheet behind, so a later start() begins from nothing.
    return std::exchange(sheet_, Sheet{});
}

ReadError tooManyCells(const QString& path)
{
    return ReadError(
        QStringLiteral("DOSYA ÇOK BÜYÜK: %1 (%2 HÜCREDEN FAZLA).").arg(path).arg(kCellLimit));
}

Table tableOfSheets(const QList<Sheet>& sheets)
{
    Table table;
    for (qsizetype s = 0; s < sheets.size(); ++s) {
        const Sheet& sheet = sheets[s];
        // The caption row: the first of the first ten rows that are not
        // blank whose cells read as captions (a title may stand above it),
        // else the first of them. Later sheets count when a row among their
        // first ten holds the same captions.
        qsizetype first = -1;
        qsizetype seen = 0;
        for (qsizetype r = 0; r < sheet.rows.size() && seen < kTitleRows; ++r) {
            if (blank(sheet.rows[r]))
                continue;
            ++seen;
            // The first sheet that has any non-blank row supplies the captions; later sheets must
            // repeat them.
            if (table.header.isEmpty()) {
                if (first < 0)
                    first = r;
                if (looksLikeCaptions(sheet.rows[r])) {
                    first = r;
                    break;
                }
            } else if (withoutTrailingBlanks(sheet.rows[r]) ==
                       withoutTrailingBlanks(table.header)) {
                first = r;
                break;
            }
        }
        if (first < 0)
            continue;
        // The header keeps its blank captions at the end: the columns
        // under them (the key column of an export) are part of the list.
        if (table.header.isEmpty())
            table.header = sheet.rows[first];
        for (qsizetype r = first + 1; r < sheet.rows.size(); ++r) {
            if (blank(sheet.rows[r]))
                continue;
            // Row numbers keep the sheet's own indexes, so skipped blank rows still count.
            const QString number = QString::number(r + 1);
            table.rows.append({number, sheet.rows[r], sheet.farRows.contains(r)});
            // Rows from every sheet after the first in the list carry its name, as "Sayfa2:5".
            if (s > 0)
                table.rows.last().where = sheet.name + u':' + number;
        }
    }
    return table;
}

}  // namespace importing
