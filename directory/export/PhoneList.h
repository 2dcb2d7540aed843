#pragma once
// The printed phone list, on paper or as PDF: A4 pages with a header (the
// title line, what was chosen, the date), the records grouped by category
// under the category as a heading, the columns of a phone list fitted to the
// page width with long values wrapped, and "Sayfa 3 / 12" at the foot. The
// text is set in DejaVu Sans, which holds every Turkish letter, and stays
// text in a PDF (a reader can search and copy it).

#include "ExportFile.h"
#include "Progress.h"
#include "Records.h"

#include <QDate>
#include <QString>

class QPagedPaintDevice;

namespace exporting {

struct PhoneListHeader {
    QString title;  // the office's title line
    QString scope;  // the book, the category and the search text
    QDate date;
};

// Paints the list on the pages of `device` (a printer or a PDF writer),
// which must be set to A4 already. False when the progress asked to stop.
bool paintPhoneList(QPagedPaintDevice& device, const Records& records,
                    const PhoneListHeader& header, const Progress& progress);

// Writes the list as PDF into `file`. False when the progress asked to stop
// or a write failed (see file.failure()); the file is not committed.
bool writePdf(ExportFile& file, const Records& records, const PhoneListHeader& header,
              const Progress& progress);

// The family of the list's font, loaded from the system's DejaVu Sans file
// when the font data base does not know it yet.
QString phoneListFontFamily();

}  // namespace exporting
