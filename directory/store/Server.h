#pragma once
// The database server behind a program folder: a PostgreSQL server that
// holds the tables of the three database files in one database, so that
// several desks share one directory. A folder points at its server with the
// connection file, which only its owner may read; a folder without that
// file keeps its data in its files.
//
// Connection (Store.h) opens a server connection by itself when the folder
// of its database file holds the connection file (the engine itself is in
// ServerBackend.cpp); the functions here are the set-up tool's work on a
// server (schema, move from the files) and the backup's dump of the
// server's tables.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace store {

// The connection file in the program folder.
inline constexpr const char* kServerFileName = "sunucu.dat";
QString serverFilePath(const QString& folder);

// True when the folder holds a connection file, readable or not: a folder
// that names a server never falls back to its files.
bool serverBacked(const QString& folder);

// How to reach the server: libpq's keywords and values (host, port, dbname,
// user, password, sslmode, ...).
struct ServerSettings {
    QList<QPair<QByteArray, QByteArray>> values;
    QByteArray value(const char* keyword) const;
    // "user@host:port/dbname": what a message may show; never the password.
    QString describe() const;
};

// Parses a libpq connection URI ("postgresql://user:password@host:port/db
// ?sslmode=...") or a keyword=value text. Throws StoreError, without
// repeating the text, when it is none.
ServerSettings parseServerUri(const QString& uri);

// The connection file of a folder. Throws StoreError::serverUnreachable
// when it cannot be read or is no connection file.
ServerSettings readServerFile(const QString& folder);

// Writes the connection file (mode 0600 from its first byte; replaced
// atomically). Throws StoreError.
void writeServerFile(const QString& folder, const ServerSettings& settings);

// The schema on the server: the tables and columns of the three databases,
// their keys, the Turkish collation of the ordered columns and the one
// password row.
enum class SchemaResult { Created, Accepted };
// Creates the schema when none of its tables exists and accepts one that
// matches; throws StoreError naming the difference when the tables exist
// but do not match (nothing is changed then).
SchemaResult ensureServerSchema(const ServerSettings& settings);

// What moving a folder's files to its server carried.
struct MoveCounts {
    int companies = 0;
    int persons = 0;
    int companyCategories = 0;
    int personCategories = 0;
    int mailGroups = 0;
    int mailAddresses = 0;
    int mailSettings = 0;
};
// Moves the records, categories, password and mail settings of the folder's
// files to the server of its connection file, in one transaction, keeping
// the keys. Refuses (StoreError) when the server already holds any of them.
// The files stay as they were, marked as moved (kMovedFileName, naming the
// server): a desk whose connection file is gone refuses to open them rather
// than show their old records.
inline constexpr const char* kMovedFileName = "sunucuya-tasindi.dat";
MoveCounts moveFilesToServer(const QString& folder);

// The dump of the server's tables that a backup of a server-backed folder
// packs. Written from one snapshot of the server (a repeatable-read
// transaction); loaded back in one transaction that replaces every row.
inline constexpr const char* kServerDumpFileName = "sunucu-dokumu.dat";
void writeServerDump(const QString& folder, const QString& dumpFile);
void loadServerDump(const QString& folder, const QString& dumpFile);

}  // namespace store
