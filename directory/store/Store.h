#pragma once
// The directory store: three database files in the program folder, reached
// through connection strings, one connection per operation.
//
// Every operation follows one of two sequences: readRows() (open, prepare,
// step through the rows, close) or execute() (open, run, close). Nothing is
// cached and no connection outlives the call (only the key derived from a
// file's password and salt is kept, so that an open costs no key
// derivation). Values are always bound as parameters. Failures come back as
// StoreError, carrying the engine's text and the cause of the failure.
//
// A program folder that holds the connection file of a database server
// (Server.h) keeps the same tables on that server instead: every Connection
// opened for that folder is then a server connection, and the sequences,
// statements and record sets work as on the files.

#include "AccessCode.h"
#include "Catalogue.h"
#include "FailureCause.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

namespace store {

namespace backend {
class Connection;
class Statement;
}  // namespace backend

class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString& message, FailureCause cause = FailureCause::Unknown);
    // A database server that could not be reached, refused the sign-in or
    // went away during the operation: message() is the cause in Turkish.
    static StoreError serverUnreachable(const QString& cause);
    QString message() const { return message_; }
    FailureCause cause() const { return cause_; }
    bool isServerUnreachable() const { return serverUnreachable_; }

private:
    QString message_;
    FailureCause cause_;
    bool serverUnreachable_ = false;
};

// The headline of a failure to reach the database server.
inline constexpr const char* kServerUnreachable = "SUNUCUYA BAĞLANILAMADI.";

// The folder that holds the database files: the running executable's folder
// unless set otherwise (tests and the set-up tool point it elsewhere).
QString programFolder();
void setProgramFolder(const QString& folder);

// The database key of firmalar.mdb and parola.mdb: the access code.
inline constexpr const char* kDatabaseKey = velmora::kAccessCode;

// The connection strings, as text, built from the program folder.
QString connectionString(Db db);
QString connectionString(Db db, const QString& folder);

struct ConnectionInfo {
    QString file;  // DBQ=
    QString key;   // password=, quotes removed; empty when absent
};
// Parses DBQ= and password= out of a connection string. A ";" inside the
// file path stays part of it: only "; name=" with a known attribute name
// starts the next attribute.
ConnectionInfo parseConnectionString(const QString& connection);

// Owner of one open database handle; closed by the destructor.
class Connection {
public:
    explicit Connection(const QString& connectionString);
    explicit Connection(Db db) : Connection(connectionString(db)) {}
    // A connection to the file itself, even in a server-backed folder (the
    // move of a folder's files to its server reads them so).
    struct OnFiles {};
    Connection(const QString& connectionString, OnFiles);
    // A connection that one thread at a time uses, opened without the
    // engine's own locking, so that no call into the engine takes a lock.
    struct OneThreadAtATime {};
    Connection(Db db, OneThreadAtATime);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs a statement that returns no rows; returns the number of rows it
    // changed.
    int execute(const QString& sql, const QStringList& params = {});

private:
    // The engine behind the connection is reached only inside the store.
    friend class RecordSet;
    friend struct ConnectionAccess;
    std::unique_ptr<backend::Connection> link_;
};

// Owner of one prepared statement stepping through its rows; finalised by
// the destructor. Columns are read by name as text.
class RecordSet {
public:
    RecordSet(Connection& connection, const QString& sql, const QStringList& params = {});
    ~RecordSet();
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    bool eof() const { return eof_; }
    void moveNext();
    QString field(const char* column) const;  // throws for an unknown column
    QString field(int index) const;
    int columnCount() const;

private:
    std::unique_ptr<backend::Statement> stmt_;
    bool eof_ = true;
};

// The read sequence: runs a catalogue statement and hands every row to
// `onRow` in the order the store returns them. `onRow` may return false to
// stop early (as statement 19 reads one row only).
void readRows(Sql statement, const QStringList& params,
              const std::function<bool(const RecordSet&)>& onRow, bool allCategories = false);

// The write sequence: runs a catalogue statement on a fresh connection and
// returns the number of rows it changed.
int execute(Sql statement, const QStringList& params = {});

// Creates the three database files with their tables in `folder` (the set-up
// tool's work). Refuses, with a StoreError, when any of them already exists;
// nothing is created then.
void createDatabaseFiles(const QString& folder);

}  // namespace store
