/*
 * Implements the store's connections, record sets, read and write sequences, forward cursors and
 * file creation on top of the backend layer. Each Connection owns one backend link; RecordSet and
 * StatementCursor prepare a statement on that link and step through it. readRows() and execute()
 * open a Connection for the catalogue statement's database and drop it when the call returns.
 * Connection strings are built from the program folder, and parseConnectionString() reads the file
 * and key back out of them for the OnFiles connections and for file creation.
 * createDatabaseFiles() checks all three files before making any and removes what it made when a
 * creation fails.
 */
#include "Store.h"
#include "ConnectionAccess.h"
#include "Cursor.h"
#include "Password.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace store {

namespace {

// Empty means unset: programFolder() then falls back to the executable's folder, so
// setProgramFolder with an empty string restores that default.
QString g_programFolder;

}  // namespace

StoreError::StoreError(const QString& message, FailureCause cause)
    : std::runtime_error(message.toStdString()),
      message_(message),
      cause_(cause)
{}

StoreError StoreError::serverUnreachable(const QString& cause)
{
    StoreError e(cause);
    // The flag is set only through this factory and the cause stays FailureCause::Unknown;
    // reportStoreError reads the flag to replace the headline.
    e.serverUnreachable_ = true;
    return e;
}

QString programFolder()
{
    if (!g_programFolder.isEmpty())
        return g_programFolder;
    return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString& folder)
{
    g_programFolder = folder;
}

QString connectionString(Db db, const QString& folder)
{
    // The folder follows "DBQ=" directly, and each case appends "/name.mdb" to it.
    const QString head = QStringLiteral("Driver={Microsoft Access Driver (*.mdb)}; DBQ=") + folder;
    switch (db) {
    case Db::Firmalar:
        return head +
               QStringLiteral("/firmalar.mdb;password='%1'").arg(QLatin1String(kDatabaseKey));
    case Db::Parola:
        // The space after the closing quote does no harm, because parseConnectionString trims each
        // value before it removes the quotes.
        return head + QStringLiteral("/parola.mdb;password='%1' ").arg(QLatin1String(kDatabaseKey));
    case Db::Meltrabulten:
        // No password attribute here, so the parsed key of meltrabulten.mdb is empty.
        return head + QStringLiteral("/meltrabulten.mdb");
    }
    // Reached only for a Db value outside the three cases; the empty string parses to an empty
    // file and an empty key.
    return {};
}

QString connectionString(Db db)
{
    return connectionString(db, programFolder());
}

ConnectionInfo parseConnectionString(const QString& connection)
{
    // Attributes are separated by ";", names are case-insensitive. A folder
    // name may itself hold ";", so a piece that does not begin with a known
    // attribute name belongs to the value before it.
    static const QStringList known = {QStringLiteral("driver"), QStringLiteral("dbq"),
                                      QStringLiteral("password"), QStringLiteral("pwd"),
                                      QStringLiteral("uid")};
    QList<QPair<QString, QString>> attributes;
    // Example: "DBQ=/a;b/x.mdb;password='k'" splits into "DBQ=/a", "b/x.mdb" and "password='k'";
    // the middle piece names no attribute, so it joins the file, giving "/a;b/x.mdb".
    for (const QString& raw : connection.split(QLatin1Char(';'))) {
        const int eq = raw.indexOf(QLatin1Char('='));
        // A piece without "=" gets an empty name, which is never known, so it always joins the
        // value before it.
        const QString name = eq < 0 ? QString() : raw.left(eq).trimmed().toLower();
        // A piece that comes before any known attribute is dropped.
        if (eq >= 0 && known.contains(name))
            attributes.append({name, raw.mid(eq + 1)});
        else if (!attributes.isEmpty())
            attributes.last().second += QLatin1Char(';') + raw;
    }
    ConnectionInfo info;
    for (auto& [name, rawValue] : attributes) {
        QString value = rawValue.trimmed();
        // Quotes are removed only when both ends carry the same quote: "'k'" gives k, while "'k"
        // stays as it is.
        if (value.size() >= 2 &&
            ((value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))) ||
             (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))))
            value = value.mid(1, value.size() - 2);
        // Driver and uid are parsed but not stored; a repeated dbq or password overwrites the
        // earlier value.
        if (name == QLatin1String("dbq"))
            info.file = value;
        else if (name == QLatin1String("password") || name == QLatin1String("pwd"))
            info.key = value;
    }
    return info;
}

Connection::Connection(const QString& connection) : link_(backend::open(connection))
{}

Connection::Connection(const QString& connection, OnFiles)
    : link_(backend::openFile(parseConnectionString(connection)))
{}

Connection::Connection(Db db, OneThreadAtATime)
    : link_(backend::open(connectionString(db), {.oneThreadAtATime = true}))
{}

Connection::~Connection() = default;

int Connection::execute(const QString& sql, const QStringList& params)
{
    // The statement is finalised on return, also when binding or stepping throws.
    const std::unique_ptr<backend::Statement> s = link_->prepare(sql);
    backend::bindAll(*s, params);
    // Every row is stepped through before changes() is read.
    while (s->step()) {
    }
    return s->changes();
}

RecordSet::RecordSet(Connection& connection, const QString& sql, const QStringList& params)
    : stmt_(connection.link_->prepare(sql))
{
    backend::bindAll(*stmt_, params);
    // The first row is fetched at once, so eof() is already true for an empty result before any
    // moveNext().
    moveNext();
}

RecordSet::~RecordSet() = default;

void RecordSet::moveNext()
{
    // Should step() throw, the record set reads as ended rather than sitting on an old row.
    eof_ = true;
    eof_ = !stmt_->step();
}

int RecordSet::columnCount() const
{
    return stmt_->columnCount();
}

QString RecordSet::field(int index) const
{
    // This also throws after the last row, because there is no current row then.
    if (eof_ || index < 0 || index >= columnCount())
        throw StoreError(QStringLiteral("böyle bir sütun yok: %1").arg(index));
    const QByteArrayView cell = stmt_->cell(index);
    // An SQL NULL gives a null QString, which isNull() tells apart from empty text.
    return cell.isNull() ? QString() : QString::fromUtf8(cell);
}

QString RecordSet::field(const char* column) const
{
    const int n = columnCount();
    // The match ignores case; when two columns share a name, the first one wins.
    for (int i = 0; i < n; ++i)
        if (stmt_->columnName(i).compare(QByteArrayView(column), Qt::CaseInsensitive) == 0)
            return field(i);
    throw StoreError(QStringLiteral("böyle bir sütun yok: ") + QString::fromUtf8(column));
}

void readRows(Sql id, const QStringList& params, const std::function<bool(const RecordSet&)>& onRow,
              bool allCategories)
{
    Connection conn(statement(id).db);
    // rs is declared after conn, so the statement is finalised before the connection closes.
    RecordSet rs(conn, statementText(id, allCategories), params);
    while (!rs.eof()) {
        // Returning false stops the read; readRecord relies on this to take a single row.
        if (!onRow(rs))
            break;
        rs.moveNext();
    }
}

int execute(Sql id, const QStringList& params)
{
    Connection conn(statement(id).db);
    return conn.execute(statementText(id), params);
}

namespace {

// A cursor on a connection of its own, opened without the engine's own
// locking, which is sound because one thread at a time reads it (the
// cursor's rule). The statement is started at once: an engine that works
// apart from the program works on it while the maker makes other cursors.
class StatementCursor final : public Cursor::Backend {
public:
    StatementCursor(Sql id, const QVariantList& params, const Cursor::Options& options)
        : conn_(statement(id).db, Connection::OneThreadAtATime{})
    {
        backend::Connection& link = ConnectionAccess::link(conn_);
        // The cache preference is set on the link before the statement is prepared.
        if (options.largeCache)
            link.preferLargeCache();
        stmt_ = link.prepare(statementText(id, options.allCategories));
        const int expected = stmt_->parameterCount();
        // A count mismatch throws before any value is bound: a statement expecting 2 with 3 given
        // reports "2 beklenen, 3 verilen".
        if (expected != params.size())
            throw StoreError(QStringLiteral("parametre sayısı uyuşmuyor: %1 beklenen, %2 verilen")
                                 .arg(expected)
                                 .arg(params.size()));
        for (int i = 0; i < params.size(); ++i) {
            const QVariant& v = params.at(i);
            // Only qlonglong values are bound as integers; an int or any other type goes through
            // toString() as UTF-8 text.
            if (v.typeId() == QMetaType::LongLong)
                stmt_->bindInteger(i, v.toLongLong());
            else
                stmt_->bindText(i, v.toString().toUtf8());
        }
        stmt_->start();
    }

    int column(const char* name) const override
    {
        const int n = stmt_->columnCount();
        for (int i = 0; i < n; ++i)
            if (stmt_->columnName(i).compare(QByteArrayView(name), Qt::CaseInsensitive) == 0)
                return i;
        // -1 marks an unknown name; selectColumns turns it into a StoreError.
        return -1;
    }

    bool next(const std::vector<int>& columns, QByteArrayView* cells) override
    {
        if (!stmt_->step())
            return false;
        stmt_->cells(columns, cells);
        return true;
    }

private:
    Connection conn_;
    std::unique_ptr<backend::Statement> stmt_;
};

}  // namespace

Cursor::Cursor(Sql id, const QVariantList& params) : Cursor(id, params, Options{})
{}

Cursor::Cursor(Sql id, const QVariantList& params, Options options)
    : backend_(std::make_unique<StatementCursor>(id, params, options))
{}

Cursor::~Cursor() = default;

void Cursor::selectColumns(const std::vector<const char*>& names)
{
    // The selection is built in a local and assigned only once every name resolves, so a throw
    // keeps the earlier selection.
    std::vector<int> columns;
    columns.reserve(names.size());
    for (const char* name : names) {
        const int i = backend_->column(name);
        if (i < 0)
            throw StoreError(QStringLiteral("böyle bir sütun yok: ") + QString::fromUtf8(name));
        columns.push_back(i);
    }
    columns_ = std::move(columns);
    // One view per selected column, because next() writes columns_.size() views through
    // cells_.data().
    cells_.assign(columns_.size(), QByteArrayView());
}

void Cursor::selectFirstColumns(int n)
{
    columns_.clear();
    // n = 3 selects columns 0, 1 and 2; n <= 0 leaves the selection empty, which next() asserts
    // against.
    for (int i = 0; i < n; ++i)
        columns_.push_back(i);
    cells_.assign(columns_.size(), QByteArrayView());
}

bool Cursor::next()
{
    Q_ASSERT(!columns_.empty());
    return backend_->next(columns_, cells_.data());
}

// On the server too: its cursors are sent at once and worked on side by side.
bool readsInKeyParts(Db)
{
    return true;
}

qint64 sizeHint(Db db)
{
    return backend::sizeOf(connectionString(db));
}

namespace {

void createOne(const QString& file, const QString& key, Db db)
{
    try {
        const std::unique_ptr<backend::Connection> c =
            backend::openFile(ConnectionInfo{file, key}, {.create = true});
        // All tables go in one write transaction, so an error before commit() leaves none of them
        // committed.
        backend::Transaction tx(*c, backend::TransactionKind::Write);
        backend::createTables(*c, schema::tablesOf(db));
        tx.commit();
    } catch (const StoreError&) {
        // The half-made file is removed before the error goes on; any other exception type is left
        // to createDatabaseFiles.
        QFile::remove(file);
        throw;
    }
}

}  // namespace

void createDatabaseFiles(const QString& folder)
{
    QStringList files;
    // Every file is checked before any is created, so a refusal leaves nothing behind.
    for (const Db db : {Db::Firmalar, Db::Parola, Db::Meltrabulten}) {
        const QString f = parseConnectionString(connectionString(db, folder)).file;
        if (QFileInfo::exists(f))
            throw StoreError(QStringLiteral("dosya zaten var, üzerine yazılmadı: ") + f);
        files << f;
    }
    if (!QDir(folder).exists())
        throw StoreError(QStringLiteral("klasör bulunamadı: ") + folder);
    try {
        for (const Db db : {Db::Firmalar, Db::Parola, Db::Meltrabulten}) {
            const ConnectionInfo info = parseConnectionString(connectionString(db, folder));
            createOne(info.file, info.key, db);
        }
    } catch (...) {
        // Nothing half-made is left behind.
        for (const QString& f : files)
            QFile::remove(f);
        // The list holds all three files, so files of databases not yet reached are removed too;
        // removing a file that is absent simply fails.
        throw;
    }
}

}  // namespace store
