#pragma once
// CSV for other programs, as a Turkish spreadsheet opens it directly: UTF-8
// with a byte order mark, semicolons between the fields, every field in
// quotes, records ended by CR LF, the lists' captions as the first line.
// A value that a spreadsheet would take for a formula (one beginning with
// = + - @) is written with an apostrophe in front; the import takes the
// apostrophe away again (unguardFormula).

#include "ExportFile.h"
#include "Progress.h"
#include "Records.h"

#include <QString>

namespace exporting {

// The value as written: an apostrophe in front of one that begins with
// = + - @, and of one that begins with an apostrophe followed by one of
// those or another apostrophe, so that unguardFormula gives back every value.
QString guardFormula(const QString& value);
// The value as it was before guardFormula.
QString unguardFormula(QString value);

// Writes the header and the records in order. False when the progress asked
// to stop or a write failed (see file.failure()); the file is not committed.
bool writeCsv(ExportFile& file, const Records& records, const Progress& progress);

}  // namespace exporting
