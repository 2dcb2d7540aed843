#include "Spreadsheet.h"

#include "Columns.h"

#include <cmath>

namespace importing {

QString numberText(double value, int digits)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        if (value >= 0 && digits > 0)
            return QString::number(static_cast<qint64>(value)).rightJustified(digits, u'0');
        return QString::number(static_cast<qint64>(value));
    }
    return QString::number(value, 'g', 15);
}

namespace {

constexpr qsizetype kTitleRows = 10;

bool blank(const QStringList& cells)
{
    for (const QString& c : cells)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

QStringList withoutTrailingBlanks(QStringList cells)
{
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
    return cells;
}

}  // namespace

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
            const QString number = QString::number(r + 1);
            table.rows.append({number, sheet.rows[r], sheet.farRows.contains(r)});
            if (s > 0)
                table.rows.last().where = sheet.name + u':' + number;
        }
    }
    return table;
}

}  // namespace importing
