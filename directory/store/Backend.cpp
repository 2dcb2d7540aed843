// The choice of engine for a connection string, and what the engines share.
#include "Backend.h"
#include "Schema.h"
#include "Server.h"
#include "Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace store::backend {

namespace {

// The folder of the file decides: with a connection file there, the server
// holds the tables.
bool onServer(const ConnectionInfo& info)
{
    // A connection string without a file never counts as on a server; otherwise the file's
    // absolute folder is what serverBacked checks.
    return !info.file.isEmpty() && serverBacked(QFileInfo(info.file).absolutePath());
}

// Files whose records went to a server are not read as the directory: a
// folder that lost its connection file would show old records.
void refuseMovedFiles(const ConnectionInfo& info)
{
    // The marker file sits in the same folder as the database file. When it is absent or cannot be
    // opened, the files are used as usual. When it opens, its first line, trimmed, names the
    // server in the message, and the open always fails.
    QFile moved(QFileInfo(info.file).absoluteDir().filePath(QString::fromLatin1(kMovedFileName)));
    if (!moved.open(QIODevice::ReadOnly))
        return;
    const QString server = QString::fromUtf8(moved.readLine()).trimmed();
    throw StoreError(QStringLiteral("KAYITLAR SUNUCUYA TAŞINDI (%1); BU KLASÖRDEKİ DOSYALAR "
                                    "ESKİDİR VE AÇILMAZ. KLASÖRDE sunucu.dat YOK: KLASÖRÜ "
                                    "SUNUCUYA YENİDEN BAĞLAYIN (velmora-kur --sunucu - KLASÖR).")
                         .arg(server));
}

// Once per database and process: the columns an older database lacks.
void upgradeOnce(Connection& connection, const QString& database)
{
    // Statics shared by every connection and thread of the process, with the mutex guarding the
    // set. The lock is not held during addMissingColumns, and a database is recorded only after
    // that call returns, so an upgrade that throws is tried again on the next open.
    static QMutex mutex;
    static QSet<QString> done;
    {
        const QMutexLocker lock(&mutex);
        if (done.contains(database))
            return;
    }
    addMissingColumns(connection);
    const QMutexLocker lock(&mutex);
    done.insert(database);
}

std::unique_ptr<Connection> openUpgraded(const QString& database,
                                         std::unique_ptr<Connection> connection)
{
    upgradeOnce(*connection, database);
    return connection;
}

}  // namespace

std::unique_ptr<Connection> open(const QString& connectionString, OpenOptions options)
{
    const ConnectionInfo info = parseConnectionString(connectionString);
    // The server check comes first: a folder with a connection file never opens its database file,
    // and asking to create one there is refused.
    if (onServer(info)) {
        if (options.create)
            throw StoreError(QStringLiteral("sunucuya bağlı klasörde veritabanı dosyası "
                                            "oluşturulmaz: ") +
                             info.file);
        const QString folder = QFileInfo(info.file).absolutePath();
        // The upgrade key is the folder's server file path, so every database file named in one
        // server-backed folder shares one upgrade per process.
        return openUpgraded(serverFilePath(folder), openServer(readServerFile(folder)));
    }
    // Given the FileMissing cause, so callers can tell a string that names no file from other
    // failures.
    if (info.file.isEmpty())
        throw StoreError(QStringLiteral("bağlantı metninde veritabanı dosyası yok"),
                         FailureCause::FileMissing);
    refuseMovedFiles(info);
    // A database being created is not upgraded, since it is made from the current schema.
    if (options.create)
        return openFile(info, options);
    // Keyed by the absolute path, so relative and absolute strings for the same file share one
    // entry.
    return openUpgraded(QFileInfo(info.file).absoluteFilePath(), openFile(info, options));
}

qint64 sizeOf(const QString& connectionString)
{
    const ConnectionInfo info = parseConnectionString(connectionString);
    // A server-held database reports 0, the header's "unknown".
    return onServer(info) ? 0 : QFileInfo(info.file).size();
}

void createTables(Connection& connection, const std::vector<const schema::Table*>& tables)
{
    for (const schema::Table* t : tables) {
        connection.createTable(*t);
        // The first row gives a value only for the table's first column, bound as text; the other
        // columns take their defaults.
        if (t->firstRow) {
            const std::unique_ptr<Statement> s = connection.prepare(
                QStringLiteral("insert into %1(%2) values(?)")
                    .arg(t->qname(), QString::fromLatin1(t->columns.front().name)));
            s->bindText(0, QByteArray(t->firstRow));
            s->step();
        }
    }
}

void addMissingColumns(Connection& connection)
{
    // Example: a schema table with columns a, b and c, where c is a counter, gives older = [a, b].
    // It is skipped when the schema has no counter (older stays full size), or when the engine's
    // columns are anything but [a, b]: missing, already upgraded, or shaped otherwise. Names are
    // compared in small letters because columnsOf gives them that way.
    for (const schema::Table& t : schema::tables()) {
        // Only a table that is the schema's but for its change counters:
        // any other is left for the schema check to name.
        QStringList older;
        for (const QString& c : t.columnNames())
            older << c.toLower();
        for (const schema::Column& c : t.columns)
            if (c.counter)
                older.removeOne(QString::fromLatin1(c.name).toLower());
        if (older.size() == t.columnNames().size() || connection.columnsOf(t) != older)
            continue;
        // Looked at again under the lock: another desk may have added them.
        Transaction tx(connection, TransactionKind::Write);
        // An empty list locks no table; it only waits for other desks' bulk work, which can create
        // or change tables.
        connection.lockForBulkWork({});
        if (connection.columnsOf(t) == older)
            for (const schema::Column& c : t.columns)
                if (c.counter)
                    connection.addColumn(t, c);
        // Each table commits on its own; if addColumn throws, the Transaction destructor rolls
        // that table back, and tables already done stay upgraded.
        tx.commit();
    }
}

void bindAll(Statement& statement, const QStringList& params)
{
    // The whole count is checked before any value is bound.
    const int expected = statement.parameterCount();
    if (expected != params.size())
        throw StoreError(QStringLiteral("parametre sayısı uyuşmuyor: %1 beklenen, %2 verilen")
                             .arg(expected)
                             .arg(params.size()));
    for (int i = 0; i < params.size(); ++i)
        statement.bindText(i, params[i].toUtf8());
}

void appendCopyValue(QByteArray& line, QByteArrayView value)
{
    // Example: the value a<TAB>b is written as a, backslash, t, b. A null view and an empty one
    // both add nothing, so a NULL cell comes back from splitCopyLine as empty text.
    for (const char c : value) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

QList<QByteArray> splitCopyLine(QByteArrayView line)
{
    // Starts with one empty value, so an empty line gives one value and "x" followed by a tab
    // gives two. A backslash with an unknown letter after it yields that letter, so two
    // backslashes yield one; a lone backslash at the end of the line is kept as it is.
    QList<QByteArray> values(1);
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            values.append(QByteArray());
        } else if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            values.last() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            values.last() += c;
        }
    }
    return values;
}

QByteArray Connection::copyOut(const QString& select)
{
    const std::unique_ptr<Statement> s = prepare(select);
    QByteArray out;
    // Each value is escaped and tab-separated, and each row ends with a newline, the shape copyIn
    // reads back.
    while (s->step()) {
        for (int i = 0; i < s->columnCount(); ++i) {
            if (i)
                out += '\t';
            appendCopyValue(out, s->cell(i));
        }
        out += '\n';
    }
    return out;
}

void Connection::copyIn(const QString& table, const QStringList& columns, const QByteArray& lines)
{
    // One placeholder per column, so every line must carry exactly that many values.
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const std::unique_ptr<Statement> s =
        prepare(QStringLiteral("insert into %1(%2) values(%3)")
                    .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    // Splitting on raw newlines works because newlines inside values are escaped; empty lines,
    // such as the one after the final newline, are skipped.
    for (const QByteArray& line : lines.split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> values = splitCopyLine(line);
        // A line whose value count differs stops the load with a StoreError. Rows already inserted
        // are not undone here, so any rollback depends on the caller's transaction.
        if (values.size() != columns.size())
            throw StoreError(QStringLiteral("aktarılan satırın değer sayısı uyuşmuyor: ") + table);
        // Reset before each row's binding, so the one prepared statement is reused for every line.
        s->reset();
        for (qsizetype i = 0; i < values.size(); ++i)
            s->bindText(static_cast<int>(i), values[i]);
        s->step();
    }
}

}  // namespace store::backend
