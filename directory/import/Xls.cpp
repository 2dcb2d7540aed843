// .xls through FreeXL, which reads the compound file and the BIFF records
// and hands out each cell's value (texts as UTF-8).
#include "Spreadsheet.h"

#include <QFile>
#include <QFileInfo>

#include <freexl.h>

namespace importing {

namespace {

// Owns the FreeXL handle and closes it when readXls leaves, whether it returns or throws. It
// closes only a handle that was set.
struct Handle {
    const void* h = nullptr;
    ~Handle()
    {
        if (h)
            freexl_close(h);
    }
};

// The error for any FreeXL call that fails once the file is known to exist and be readable.
ReadError damaged(const QString& path)
{
    return ReadError(
        QStringLiteral("DOSYA BOZUK YA DA EXCEL 97-2003 (.xls) DOSYASI DEĞİL: %1").arg(path));
}

}  // namespace

Table readXls(const QString& path)
{
    // A missing or unreadable file gets its own message before FreeXL is tried; anything FreeXL
    // rejects after this counts as damaged.
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
        throw ReadError(QStringLiteral("DOSYA AÇILAMADI: %1").arg(path));
    Handle x;
    if (freexl_open(QFile::encodeName(path).constData(), &x.h) != FREEXL_OK)
        throw damaged(path);
    unsigned int password = 0;
    if (freexl_get_info(x.h, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
        password == FREEXL_BIFF_OBFUSCATED)
        throw ReadError(QStringLiteral("DOSYA ŞİFRELİ, OKUNAMIYOR: %1").arg(path));
    unsigned int count = 0;
    if (freexl_get_info(x.h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        throw damaged(path);
    QList<Sheet> sheets;
    qsizetype cells = 0;
    for (unsigned short s = 0; s < count; ++s) {
        Sheet sheet;
        const char* name = nullptr;
        if (freexl_get_worksheet_name(x.h, s, &name) == FREEXL_OK && name)
            sheet.name = QString::fromUtf8(name);
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(x.h, s) != FREEXL_OK ||
            freexl_worksheet_dimensions(x.h, &rows, &columns) != FREEXL_OK)
            throw damaged(path);
        // The total runs over all sheets, so kCellLimit bounds the whole workbook and is checked
        // before this sheet's rows are read. For example, two sheets of 1000 rows by 10 columns
        // count 20000. The product is taken in qsizetype.
        cells += qsizetype(rows) * columns;
        if (cells > kCellLimit)
            throw tooManyCells(path);
        sheet.rows.reserve(rows);
        for (unsigned int r = 0; r < rows; ++r) {
            // This row list shadows the running cell count for the rest of the loop.
            QStringList cells;
            cells.reserve(columns);
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(x.h, r, c, &v) != FREEXL_OK)
                    throw damaged(path);
                // Each cell appends exactly one entry, so every row has `columns` entries and
                // positions stay aligned. Empty and unknown cell types give an empty string. Dates
                // and times come from FreeXL as text and are kept as given.
                switch (v.type) {
                case FREEXL_CELL_INT:
                    cells.append(QString::number(v.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    cells.append(numberText(v.value.double_value));
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    cells.append(QString::fromUtf8(v.value.text_value ? v.value.text_value : ""));
                    break;
                default:
                    cells.append(QString());
                }
            }
            sheet.rows.append(cells);
        }
        sheets.append(sheet);
    }
    return tableOfSheets(sheets);
}

}  // namespace importing
