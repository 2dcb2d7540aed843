#pragma once
// Two independent readers of .xls files for the export tests: Python's xlrd
// and Perl's Spreadsheet::ParseExcel, each run as its own process and asked
// for every sheet's name and cells.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace xls {

struct Sheet {
    QString name;
    QList<QStringList> rows;  // each row without its trailing empty cells
    int nonTextCells = 0;     // non-empty cells that the reader does not see as text
};

struct Book {
    QList<Sheet> sheets;
    QString error;  // empty when the reader read the file
};

enum class Reader { Xlrd, ParseExcel };

inline QString readerName(Reader r)
{
    return r == Reader::Xlrd ? "xlrd" : "Spreadsheet::ParseExcel";
}

// Each script prints a JSON list of sheets: {"name": ..., "rows": [[[type, text], ...], ...]}
// with type "text", "empty" or something else.
inline const char* kXlrdScript = R"(
import sys, json, xlrd
book = xlrd.open_workbook(sys.argv[1])
kinds = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_BLANK: "empty"}
out = []
for sh in book.sheets():
    rows = []
    for r in range(sh.nrows):
        rows.append([[kinds.get(sh.cell_type(r, c), "other"), str(sh.cell_value(r, c))]
                     for c in range(sh.ncols)])
    out.append({"name": sh.name, "rows": rows})
json.dump(out, sys.stdout, ensure_ascii=True)
)";

inline const char* kParseExcelScript = R"(
use strict; use warnings;
use Spreadsheet::ParseExcel; use JSON::PP; use Encode;
my $parser = Spreadsheet::ParseExcel->new;
my $book = $parser->parse($ARGV[0]) or die $parser->error() . "\n";
my @out;
for my $ws ($book->worksheets()) {
    my ($rmin, $rmax) = $ws->row_range();
    my ($cmin, $cmax) = $ws->col_range();
    my @rows;
    for my $r (0 .. $rmax) {
        my @row;
        for my $c (0 .. $cmax) {
            my $cell = $ws->get_cell($r, $c);
            if (!defined $cell) { push @row, ["empty", ""]; next; }
            my $v = $cell->unformatted();
            $v = "" unless defined $v;
            # A 16-bit text comes as its UTF-16BE bytes.
            $v = Encode::decode("UTF-16BE", $v) if ($cell->encoding() // 0) == 2;
            push @row, [$cell->type() eq "Text" ? "text" : "other", $v];
        }
        push @rows, \@row;
    }
    push @out, {name => $ws->get_name(), rows => \@rows};
}
print JSON::PP->new->ascii->encode(\@out);
)";

inline Book read(Reader reader, const QString& path)
{
    QProcess p;
    if (reader == Reader::Xlrd)
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QString::fromUtf8(kXlrdScript), path});
    else
        p.start(QStringLiteral("perl"),
                {QStringLiteral("-e"), QString::fromUtf8(kParseExcelScript), path});
    Book book;
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        book.error = readerName(reader) + ": " + QString::fromUtf8(p.readAllStandardError());
        return book;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        book.error = readerName(reader) + ": " + parseError.errorString();
        return book;
    }
    for (const QJsonValue& s : doc.array()) {
        Sheet sheet;
        sheet.name = s[QStringLiteral("name")].toString();
        for (const QJsonValue& r : s[QStringLiteral("rows")].toArray()) {
            QStringList row;
            for (const QJsonValue& cell : r.toArray()) {
                const QString type = cell[0].toString();
                const QString text = cell[1].toString();
                if (!text.isEmpty() && type != QLatin1String("text"))
                    ++sheet.nonTextCells;
                row.append(text);
            }
            while (!row.isEmpty() && row.last().isEmpty())
                row.removeLast();
            sheet.rows.append(row);
        }
        book.sheets.append(sheet);
    }
    return book;
}

// Rows as a reader reports them: without trailing empty cells.
inline QList<QStringList> trimmed(QList<QStringList> rows)
{
    for (QStringList& row : rows)
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    return rows;
}

}  // namespace xls
