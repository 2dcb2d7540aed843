#pragma once
// The tables of the three databases, described once: their names, key,
// columns, the columns ordered by the Turkish alphabet, the index the lists
// are read through and the row a new table starts with. The files' tables,
// the server's tables and their check, the move of a folder's files to its
// server, the server dump and its load, and the database check are all
// made from this description; each engine writes it in its own dialect
// (Backend.h).

#include "Catalogue.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace store::schema {

struct Column {
    const char* name;
    bool turkish = false;  // ordered by the Turkish alphabet
    // A change counter: a whole number, 0 for a new row, moved on by every
    // save of the row, so that a save or delete applies only to the row as
    // it was read (Version.h, kCounterColumn). Tables made before it get it, at 0, when a
    // desk first opens them (backend::addMissingColumns).
    bool counter = false;
};

struct Table {
    const char* name;  // as the catalogue's statements name it
    Db db;
    const char* key;                 // the key the engine gives on insert; empty: none
    std::vector<Column> columns;     // every column but the key, in order
    bool categoryIndex = false;      // the lists are read in category order through an index
    const char* firstRow = nullptr;  // a new table's one row: its first column's value

    bool hasKey() const { return *key != 0; }
    // The key, if any, then the columns.
    QStringList columnNames() const;
    QString qname() const { return QString::fromLatin1(name); }
};

// Every table, the records' first.
const std::vector<Table>& tables();
// Every table, as the engines' interface takes them.
std::vector<const Table*> allTables();
// The tables of one database.
std::vector<const Table*> tablesOf(Db db);

}  // namespace store::schema
