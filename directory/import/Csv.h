#pragma once
// CSV files as spreadsheet programs save them: UTF-8 with or without a byte
// order mark, Windows-1254 or ISO-8859-9; fields separated by commas,
// semicolons or tabs, whichever the first line uses most; quoted fields
// with doubled quotes and line breaks inside.

#include "Source.h"

#include <QByteArray>
#include <functional>

namespace importing {

// The text of the bytes in the encoding they were written in. Throws
// ReadError for bytes that fit none of the three encodings.
QString decodeText(const QByteArray& bytes);

// Hands over the rows of CSV text one at a time, the first one (the first
// that is not blank) as the header; blank rows are left out. A row's place
// is the number of the line it starts on. Throws ReadError for a quoted
// field that never ends.
using RowSink = std::function<void(SourceRow&& row, bool header)>;
void parseCsv(const QString& text, const RowSink& sink);

// Reads, decodes and parses a file. Throws ReadError.
void readCsv(const QString& path, const RowSink& sink);

}  // namespace importing
