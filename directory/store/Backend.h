#pragma once
// Inside the store only: what an engine behind the store provides. The
// encrypted database files (FileBackend.cpp) and the database server
// (ServerBackend.cpp) each implement it; the rest of the store (record
// sets, the read and write sequences, batches, cursors, the schema, the
// move, the dump) is written once against it. Nothing outside
// directory/store includes this header.
//
// Every failure is thrown as StoreError with its FailureCause taken from
// the engine's result code (the files' extended result codes, the server's
// SQLSTATE), never from the engine's text.

#include "FailureCause.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace store {

struct ConnectionInfo;
struct ServerSettings;

namespace schema {
struct Column;
struct Table;
}  // namespace schema

namespace backend {

// One prepared statement: bind its values, step through its rows, run it
// again after reset().
class Statement {
public:
    virtual ~Statement() = default;

    // The number of "?" the statement holds.
    virtual int parameterCount() const = 0;
    // Binds the value of the `index`-th "?" (0-based): text as UTF-8, or a
    // whole number.
    virtual void bindText(int index, const QByteArray& utf8) = 0;
    virtual void bindInteger(int index, qint64 value) = 0;

    // Sends the statement with its values without waiting for its rows,
    // where the engine can: the engine works on it while the caller does
    // other things, and the first step() takes the rows. The columns are
    // known from here on. An engine that runs in-process does nothing.
    virtual void start() {}
    // Runs the statement, or moves to its next row: true while a row is
    // current. Throws StoreError.
    virtual bool step() = 0;
    // Ready to be bound and run again.
    virtual void reset() = 0;

    virtual int columnCount() const = 0;
    virtual QByteArrayView columnName(int index) const = 0;
    // The current row's cell as UTF-8 bytes, valid until the next step: a
    // null view for NULL, an empty one for empty text.
    virtual QByteArrayView cell(int index) const = 0;
    // out[i] = cell(columns[i]) for the whole row in one call.
    virtual void cells(const std::vector<int>& columns, QByteArrayView* out) const = 0;
    // The rows the last run changed.
    virtual int changes() const = 0;
};

enum class TransactionKind {
    Write,     // changes; on a file the write lock is taken at once
    Snapshot,  // reads only, every read from one committed state
};

// One open connection of an engine.
class Connection {
public:
    virtual ~Connection() = default;

    // Prepares a statement of the catalogue, or any text with "?"
    // placeholders. Throws StoreError.
    virtual std::unique_ptr<Statement> prepare(const QString& sql) = 0;

    virtual void begin(TransactionKind kind) = 0;
    virtual void commit() = 0;
    // Never throws: a connection that broke has rolled back by itself.
    virtual void rollback() noexcept = 0;

    // The rows about to be read come in an order other than the table's:
    // a page cache for the whole table, where the engine has one.
    virtual void preferLargeCache() {}

    // Bulk transfer in the copy text format: one line per row, the values
    // separated by tabs, with "\\", "\t", "\n" and "\r" escaped by a
    // backslash. copyOut() gives every row of `select`; copyIn() adds the
    // lines' rows to `columns` of `table`. The defaults go through
    // statements; an engine with a faster way overrides them.
    virtual QByteArray copyOut(const QString& select);
    virtual void copyIn(const QString& table, const QStringList& columns, const QByteArray& lines);
    // After rows arrived with their keys: the table's key counter set past
    // the highest key it holds, and the engine told of the table's new
    // size.
    virtual void afterBulkLoad(const schema::Table& table) = 0;
    // Inside a write transaction: waits until no other desk creates, moves
    // or loads tables, and keeps the given tables from being changed by
    // anyone else, for the rest of the transaction.
    virtual void lockForBulkWork(const std::vector<const schema::Table*>& tables) = 0;

    // Makes a table of the schema with its index, in the engine's dialect:
    // the key given by the engine on insert, the Turkish columns in the
    // Turkish collation.
    virtual void createTable(const schema::Table& table) = 0;
    // The names of the columns the engine's `table` has, in small letters
    // and in their order; empty when the table is not there.
    virtual QStringList columnsOf(const schema::Table& table) = 0;
    // Adds `column` of the schema to the engine's `table`, every row
    // getting the column's default.
    virtual void addColumn(const schema::Table& table, const schema::Column& column) = 0;
    // How the tables the engine holds differ from `tables`, one text per
    // difference; no value when none of them is there.
    virtual std::optional<QStringList>
    schemaDifferences(const std::vector<const schema::Table*>& tables) = 0;
    // The engine's own soundness check of the database: at most `rows`
    // findings, none when it is sound.
    virtual QStringList integrityFindings(int rows) = 0;
};

// Rolls back unless committed.
class Transaction {
public:
    Transaction(Connection& connection, TransactionKind kind) : connection_(connection)
    {
        connection_.begin(kind);
    }
    ~Transaction()
    {
        if (!done_)
            connection_.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit()
    {
        connection_.commit();
        done_ = true;
    }

private:
    Connection& connection_;
    bool done_ = false;
};

struct OpenOptions {
    // Creates the database file; refused by the server.
    bool create = false;
    // One thread at a time uses the connection: opened without the
    // engine's own locking where the engine has such locking.
    bool oneThreadAtATime = false;
};

// The engine that holds the database a connection string names: the
// server of the file's folder when that folder holds a connection file
// (Server.h), the file itself otherwise. The first open of a database in a
// process adds what an older one lacks (addMissingColumns). Throws
// StoreError.
std::unique_ptr<Connection> open(const QString& connectionString, OpenOptions options = {});
// The size of that database in bytes where it is a file; 0 when unknown.
qint64 sizeOf(const QString& connectionString);

// The two engines, for the cases that name one.
std::unique_ptr<Connection> openFile(const ConnectionInfo& info, OpenOptions options = {});
std::unique_ptr<Connection> openServer(const ServerSettings& settings);

// Creates `tables` with the row a new table starts with.
void createTables(Connection& connection, const std::vector<const schema::Table*>& tables);

// The columns of the schema that the engine's tables lack (a table made
// before its change counter) added with their defaults, each table in a
// write transaction of its own; a table that is not there is left alone.
void addMissingColumns(Connection& connection);

// Binds `params` in their order, as text. Throws StoreError when their
// number differs from the statement's.
void bindAll(Statement& statement, const QStringList& params);

// One value appended in the copy text format, and one line's values read
// back.
void appendCopyValue(QByteArray& line, QByteArrayView value);
QList<QByteArray> splitCopyLine(QByteArrayView line);

}  // namespace backend

}  // namespace store
