#include "Spreadsheet.h"

#include <cmath>

namespace importing {

QString numberText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

namespace {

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

Table tableOfSheets(const QList<Sheet>& sheets)
{
    Table table;
    for (qsizetype s = 0; s < sheets.size(); ++s) {
        const Sheet& sheet = sheets[s];
        qsizetype first = 0;
        while (first < sheet.rows.size() && blank(sheet.rows[first]))
            ++first;
        if (first == sheet.rows.size())
            continue;
        // The header keeps its blank captions at the end: the columns
        // under them (the key column of an export) are part of the list.
        if (table.header.isEmpty()) {
            table.header = sheet.rows[first];
        } else if (withoutTrailingBlanks(sheet.rows[first]) !=
                   withoutTrailingBlanks(table.header)) {
            continue;
        }
        for (qsizetype r = first + 1; r < sheet.rows.size(); ++r) {
            if (blank(sheet.rows[r]))
                continue;
            const QString number = QString::number(r + 1);
            table.rows.append({number, sheet.rows[r]});
            if (s > 0)
                table.rows.last().where = sheet.name + u':' + number;
        }
    }
    return table;
}

}  // namespace importing
