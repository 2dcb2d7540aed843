#pragma once
// CSV files as spreadsheet programs save them: UTF-8 with or without a byte
// order mark, Windows-1254 or ISO-8859-9; fields separated by commas,
// semicolons or tabs, whichever the first line uses most; quoted fields
// with doubled quotes and line breaks inside.

#include "Source.h"

#include <QByteArray>

namespace import {

// The text of the bytes in the encoding they were written in. Throws
// ReadError for bytes that fit none of the three encodings.
QString decodeText(const QByteArray& bytes);

// Splits CSV text into rows; the first row is the header. A row's place is
// the number of the line it starts on. Throws ReadError for a quoted field
// that never ends.
Table parseCsv(const QString& text);

// Reads and parses a file. Throws ReadError.
Table readCsv(const QString& path);

} // namespace import
