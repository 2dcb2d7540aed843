#pragma once
// The record files of yedekle ("yedekleme.lst", "yedekleme.dat"): UTF-8 text,
// one record per line ending in CR LF, each field in double quotes, fields
// separated by commas, a double quote inside a field written twice.
//
// Reading never fails on what it finds: a line that does not follow the
// format still becomes a record (its fields taken as far as they can be
// read), and every record keeps its line's bytes, so a rewrite of the file
// gives back untouched records exactly as they were.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace records {

struct Record {
    QStringList fields;
    QByteArray raw;  // the line as it stood in the file, without its line end
};

// One record as written: quoted fields, commas, CR LF.
QByteArray format(const QStringList& fields);

// The fields of one line.
QStringList parseLine(const QByteArray& line);

// The records of a file's bytes; blank lines are no records.
QList<Record> parse(const QByteArray& bytes);

// Reads a file. False (and no records) when it is missing or unreadable.
bool read(const QString& path, QList<Record>* out);

// Adds one record at the end of the file, creating it when missing. A last
// line without its line end gets one first, so the new record never merges
// with it.
bool append(const QString& path, const QStringList& fields);

// Writes the file anew with one record, through a temporary file renamed
// over it.
bool writeSingle(const QString& path, const QStringList& fields);

// Writes `kept` to `tempPath` and renames it over `path`: at every moment
// the file holds either the old or the new records.
bool rewrite(const QString& path, const QString& tempPath, const QList<Record>& kept);

}  // namespace records
