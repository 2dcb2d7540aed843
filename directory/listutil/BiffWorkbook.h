#pragma once
// Excel 97-2003 workbooks (BIFF8 in a compound file) made of text cells,
// written without any spreadsheet program.

#include <QFileDevice>
#include <QList>
#include <QString>
#include <QStringList>

namespace listutil {

// Rows below the header row on one sheet: a sheet holds 65,536 rows.
inline constexpr int kSheetDataRows = 65535;
// The most characters a cell holds; longer texts are cut there.
inline constexpr int kCellTextLimit = 32767;
// The most columns a sheet holds.
inline constexpr int kSheetColumns = 256;

struct WorkbookResult {
    bool ok = false;
    // Why the file could not be written: the file error of the failed step,
    // or tooLarge when the rows do not fit into one workbook file.
    QFileDevice::FileError error = QFileDevice::NoError;
    bool tooLarge = false;
    QString detail;
};

// Writes `header` and `rows` as a workbook at `path`. The sheets are named
// "Sayfa1", "Sayfa2", ...; each has the header on its first row and up to
// `rowsPerSheet` of the rows below it, in order. Of each row the first
// header.size() cells are written (a missing cell counts as empty), every one
// as a text cell with the text number format, so that nothing is read as a
// number or a formula; an empty text leaves its cell blank.
// The file is written under a temporary name beside `path` and renamed into
// place only when complete: a failure leaves no partial file, and an earlier
// file at `path` stays as it was.
WorkbookResult writeTextWorkbook(const QString& path, const QStringList& header,
                                 const QList<QStringList>& rows, int rowsPerSheet = kSheetDataRows);

}  // namespace listutil
