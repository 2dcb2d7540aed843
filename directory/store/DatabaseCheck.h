#pragma once
// The soundness check of a program folder's database files: each file the
// store's connection strings name is opened as the directory program opens
// it (its key, the Turkish collation, the busy wait) and goes through the
// engine's full integrity check, and its tables are compared with the
// directory's (Schema.h). velmora-kur --denetle prints the verdicts,
// and yedekle checks the files of a backup with it before they replace
// anything.

#include <QList>
#include <QString>

namespace store {

struct DatabaseVerdict {
    enum Kind { Sound, Damaged, Unopenable, Missing };
    QString name;  // file name, as firmalar.mdb
    QString path;  // full path
    Kind kind = Missing;
    QString detail;  // the engine's findings or failure text
};

// The database file names of a program folder, in the store's order.
QStringList databaseFileNames();

// The connection string of the named database file in `folder`.
QString databaseConnection(const QString& name, const QString& folder);

// Checks every database file of `folder`. With `skipMissing` a file that is
// not there gets no verdict at all.
QList<DatabaseVerdict> checkDatabases(const QString& folder, bool skipMissing = false);

// The server of a server-backed folder: every table of the directory read
// through the stored connection and compared with the directory's. The
// verdict is named after the server ("user@host:port/db"); Unopenable when
// it cannot be reached or a table cannot be read, Damaged when the tables
// differ.
DatabaseVerdict checkServer(const QString& folder);

// One Turkish line for a verdict, as "firmalar.mdb: SAĞLAM".
QString verdictLine(const DatabaseVerdict& verdict);

}  // namespace store
