#pragma once
// Spreadsheet files: Excel 97-2003 workbooks (.xls, read by FreeXL) and
// Office Open XML workbooks (.xlsx, a ZIP archive of XML parts).
//
// The first sheet's first row holds the captions. A further sheet is read
// too when its first row holds the same captions (a long list exported in
// several sheets); other sheets are left alone. A row's place is its row
// number, with the sheet's name in front from the second sheet on.

#include "Source.h"

#include <QSet>

namespace importing {

// Cells held for one file, empty ones padding a row included; a file with
// more is refused as too big.
inline constexpr qsizetype kCellLimit = 4'000'000;
ReadError tooManyCells(const QString& path);

Table readXls(const QString& path);
Table readXlsx(const QString& path);
Table readOds(const QString& path);
// The first table of an HTML page (also one saved under an .xls name).
Table readHtml(const QString& path);
bool looksLikeHtml(const QByteArray& start);

// The text a number cell shows: whole numbers without a decimal point
// (telephone numbers are often typed as numbers), padded with leading zeros
// to `digits` as the cell's format "00000" shows them.
QString numberText(double value, int digits = 0);

// Sheets in order, each as rows of cells (a row's number is its index + 1),
// put together as the header comment above says.
struct Sheet {
    QString name;
    QList<QStringList> rows;
    QSet<qsizetype> farRows;  // indexes of rows with a value far to the right
};
Table tableOfSheets(const QList<Sheet>& sheets);

// Puts a sheet together cell by cell, as the XML readers find the cells:
// rows are padded only up to a cell that holds a value, a value far to the
// right of any list's captions only marks its row, and all sheets of one
// file together hold at most kCellLimit cells.
class SheetBuilder {
public:
    explicit SheetBuilder(const QString& path) : path_(path) {}
    void start(const QString& name);
    // Row and column 0-based; an empty value is not stored.
    void put(qsizetype row, int column, const QString& value);
    // A merged range shows its first cell's value in all its cells (a
    // category merged down the rows of its group): filled by finish().
    void merge(qsizetype row1, int column1, qsizetype row2, int column2);
    Sheet finish();

    static constexpr int kFarColumn = 256;

private:
    QStringList& row(qsizetype index);
    QString path_;
    Sheet sheet_;
    qsizetype cells_ = 0;
    struct Range {
        qsizetype row1;
        int column1;
        qsizetype row2;
        int column2;
    };
    QList<Range> merges_;
};

}  // namespace importing
