/*
 * Writes records as semicolon-separated, fully quoted CSV and applies the apostrophe guard that
 * keeps spreadsheets from reading values as formulas. writeCsv builds each line in one reused
 * QString and hands it to the buffered ExportFile. Every field passes through guardFormula before
 * its quotes are doubled.
 */
#include "CsvWriter.h"

#include "listutil/ListKind.h"

namespace exporting {

namespace {

bool formulaStart(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@';
}

// True for a value that already carries a guard. Example: "'=1" and "''x" are guarded, "'a" is
// not.
bool guarded(const QString& value)
{
    return value.size() > 1 && value[0] == u'\'' && (formulaStart(value[1]) || value[1] == u'\'');
}

void appendField(QString& line, const QString& value)
{
    const QString text = guardFormula(value);
    line += u'"';
    for (const QChar c : text) {
        if (c == u'"')
            line += u'"';
        line += c;
    }
    line += u'"';
}

}  // namespace

// Round trip: "=1" becomes "'=1", and "'=1" becomes "''=1", which unguardFormula turns back into
// "'=1".
QString guardFormula(const QString& value)
{
    if (!value.isEmpty() && (formulaStart(value[0]) || guarded(value)))
        return u'\'' + value;
    return value;
}

QString unguardFormula(QString value)
{
    if (guarded(value))
        value.remove(0, 1);
    return value;
}

bool writeCsv(ExportFile& file, const Records& records, const Progress& progress)
{
    const listutil::ListKind& kind = listutil::listKind(records.kind);
    QString line;
    for (int v = 1; v <= store::kValueCount; ++v) {
        if (v > 1)
            line += u';';
        appendField(line, kind.label(v));
    }
    line += QLatin1String("\r\n");
    if (!file.write(QByteArrayLiteral("\xEF\xBB\xBF") + line.toUtf8()))
        return false;
    for (qsizetype n = 0; n < records.size(); ++n) {
        // Progress is asked every kProgressStep rows, starting with row 0, and once more with the
        // full count after the last row.
        if (n % kProgressStep == 0 && progress && !progress(n))
            return false;
        line.clear();
        for (int v = 1; v <= store::kValueCount; ++v) {
            if (v > 1)
                line += u';';
            appendField(line, records.value(n, v));
        }
        line += QLatin1String("\r\n");
        if (!file.write(line.toUtf8()))
            return false;
    }
    return !progress || progress(records.size());
}

}  // namespace exporting
