#include "Store.h"
#include "ConnectionAccess.h"
#include "Cursor.h"
#include "Password.h"
#include "RecordKind.h"

#include "Server.h"

#include <QCollator>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QRegularExpression>

#include <libpq-fe.h>
#include <sqlcipher/sqlite3.h>

#include <cstring>
#include <string>

namespace store {

namespace {

QString g_programFolder;

constexpr int kBusyTimeoutMs = 10000;

QString engineText(sqlite3* db, int rc)
{
    const char* m = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return QString::fromUtf8(m ? m : sqlite3_errstr(rc));
}

// cdbl(x): the value as a number. Text that is no number is an error, as a
// failed conversion is.
void cdblFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        sqlite3_result_double(ctx, sqlite3_value_double(v));
        return;
    default: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        bool ok = false;
        const double d = QString::fromUtf8(t ? t : "").trimmed().toDouble(&ok);
        if (!ok) {
            sqlite3_result_error(ctx, "cdbl: type mismatch", -1);
            return;
        }
        sqlite3_result_double(ctx, d);
    }
    }
}

// The Turkish alphabet order; texts the collator sees as equal are ordered
// by their bytes, so only identical texts compare equal.
int turkishCollation(void*, int n1, const void* p1, int n2, const void* p2)
{
    if (n1 == n2 && std::memcmp(p1, p2, static_cast<size_t>(n1)) == 0)
        return 0;
    thread_local QCollator collator = [] {
        QCollator c{QLocale(QLocale::Turkish, QLocale::Turkey)};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    const QString a = QString::fromUtf8(static_cast<const char*>(p1), n1);
    const QString b = QString::fromUtf8(static_cast<const char*>(p2), n2);
    const int c = collator.compare(a, b);
    if (c != 0)
        return c;
    const int m = std::memcmp(p1, p2, static_cast<size_t>(std::min(n1, n2)));
    return m != 0 ? m : (n1 < n2 ? -1 : 1);
}

void bindAll(sqlite3* db, sqlite3_stmt* stmt, const QStringList& params)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != params.size())
        throw StoreError(QStringLiteral("parametre sayısı uyuşmuyor: %1 beklenen, %2 verilen")
                             .arg(expected)
                             .arg(params.size()));
    for (int i = 0; i < params.size(); ++i) {
        const QByteArray u = params[i].toUtf8();
        const int rc = sqlite3_bind_text(stmt, i + 1, u.constData(), static_cast<int>(u.size()),
                                         SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            throw StoreError(engineText(db, rc), causeOfSqliteResult(rc));
    }
}

sqlite3_stmt* prepare(sqlite3* db, const QString& sql)
{
    const QByteArray u = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v2(db, u.constData(), static_cast<int>(u.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        const QString m = engineText(db, rc);
        sqlite3_finalize(stmt);
        throw StoreError(m, causeOfSqliteResult(rc));
    }
    return stmt;
}

}  // namespace

StoreError::StoreError(const QString& message, FailureCause cause)
    : std::runtime_error(message.toStdString()),
      message_(message),
      cause_(cause)
{}

StoreError StoreError::serverUnreachable(const QString& cause)
{
    StoreError e(cause);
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
    const QString head = QStringLiteral("Driver={Microsoft Access Driver (*.mdb)}; DBQ=") + folder;
    switch (db) {
    case Db::Firmalar:
        return head +
               QStringLiteral("/firmalar.mdb;password='%1'").arg(QLatin1String(kDatabaseKey));
    case Db::Parola:
        return head + QStringLiteral("/parola.mdb;password='%1' ").arg(QLatin1String(kDatabaseKey));
    case Db::Meltrabulten:
        return head + QStringLiteral("/meltrabulten.mdb");
    }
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
    for (const QString& raw : connection.split(QLatin1Char(';'))) {
        const int eq = raw.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? QString() : raw.left(eq).trimmed().toLower();
        if (eq >= 0 && known.contains(name))
            attributes.append({name, raw.mid(eq + 1)});
        else if (!attributes.isEmpty())
            attributes.last().second += QLatin1Char(';') + raw;
    }
    ConnectionInfo info;
    for (auto& [name, rawValue] : attributes) {
        QString value = rawValue.trimmed();
        if (value.size() >= 2 &&
            ((value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))) ||
             (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))))
            value = value.mid(1, value.size() - 2);
        if (name == QLatin1String("dbq"))
            info.file = value;
        else if (name == QLatin1String("password") || name == QLatin1String("pwd"))
            info.key = value;
    }
    return info;
}

namespace {

// cdbl() and the Turkish collation, registered at every open.
void registerFunctions(sqlite3* db)
{
    sqlite3_create_function(db, "cdbl", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            cdblFunction, nullptr, nullptr);
    sqlite3_create_collation(db, kTurkishCollation, SQLITE_UTF8, nullptr, turkishCollation);
}

// Keying a file with its password makes the engine derive the page key
// with a slow key-derivation function on every open, and every operation
// opens anew. The derived key depends only on the password and the file's
// salt (its first 16 bytes), so it is derived once per process and salt
// and handed to the engine as a raw key. Should the raw key not open the
// file, the password itself is used, as the engine's own tool would.
struct KdfParameters {
    QCryptographicHash::Algorithm algorithm = QCryptographicHash::Sha1;
    int iterations = 0;  // 0: unknown, raw keys are not used
};

KdfParameters engineKdf()
{
    static const KdfParameters params = [] {
        KdfParameters p;
        sqlite3* db = nullptr;
        if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
            sqlite3_close(db);
            return p;
        }
        const auto pragma = [db](const char* sql) {
            QString value;
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                value =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
            return value;
        };
        const QString algorithm = pragma("PRAGMA cipher_default_kdf_algorithm");
        bool ok = true;
        if (algorithm.isEmpty() || algorithm.endsWith(QLatin1String("SHA1")))
            p.algorithm = QCryptographicHash::Sha1;  // older engines know only this one
        else if (algorithm.endsWith(QLatin1String("SHA256")))
            p.algorithm = QCryptographicHash::Sha256;
        else if (algorithm.endsWith(QLatin1String("SHA512")))
            p.algorithm = QCryptographicHash::Sha512;
        else
            ok = false;
        const int iterations = pragma("PRAGMA cipher_default_kdf_iter").toInt();
        if (ok && iterations > 0)
            p.iterations = iterations;
        sqlite3_close(db);
        return p;
    }();
    return params;
}

// PBKDF2 with HMAC: a 32-byte key, in as many blocks as the hash needs.
QByteArray pbkdf2(QCryptographicHash::Algorithm algorithm, const QByteArray& password,
                  const QByteArray& salt, int iterations)
{
    constexpr int kKeyBytes = 32;
    QByteArray key;
    QMessageAuthenticationCode mac(algorithm, password);
    for (quint32 block = 1; key.size() < kKeyBytes; ++block) {
        const char index[4] = {char(block >> 24), char(block >> 16), char(block >> 8), char(block)};
        mac.reset();
        mac.addData(salt);
        mac.addData(index, 4);
        QByteArray u = mac.result();
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype j = 0; j < t.size(); ++j)
                t[j] = static_cast<char>(t[j] ^ u[j]);
        }
        key += t;
    }
    return key.left(kKeyBytes);
}

// The first 16 bytes of an open handle's file (an encrypted file's salt),
// read through the engine's own file handle. Opening and closing another
// descriptor of the file would drop every POSIX lock this process holds on
// it, those of other connections included.
QByteArray saltOf(sqlite3* db)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return {};
    char salt[16];
    if (file->pMethods->xRead(file, salt, sizeof salt, 0) != SQLITE_OK)
        return {};
    return QByteArray(salt, sizeof salt);
}

// The raw key text ("x'<key><salt>'") for a file's salt, or empty when none
// can be made.
QByteArray rawKeyFor(const QByteArray& salt, const QByteArray& password)
{
    const KdfParameters kdf = engineKdf();
    if (kdf.iterations <= 0 || salt.size() != 16)
        return {};
    static QMutex mutex;
    static QHash<QByteArray, QByteArray> cache;
    const QByteArray cacheKey = salt + password;
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(cacheKey);
    if (it != cache.constEnd())
        return *it;
    const QByteArray key = pbkdf2(kdf.algorithm, password, salt, kdf.iterations);
    const QByteArray raw = "x'" + key.toHex() + salt.toHex() + "'";
    cache.insert(cacheKey, raw);
    return raw;
}

// Keys the handle and reads the schema, which is where a wrong key shows.
int keyAndCheck(sqlite3* db, const QByteArray& key)
{
    if (!key.isEmpty()) {
        const int rc = sqlite3_key(db, key.constData(), static_cast<int>(key.size()));
        if (rc != SQLITE_OK)
            return rc;
    }
    return sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
}

sqlite3* openRaw(const QString& file, int flags)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString m = engineText(db, rc) + QStringLiteral(": ") + file;
        sqlite3_close(db);
        throw StoreError(m, causeOfSqliteResult(rc));
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    registerFunctions(db);
    return db;
}

sqlite3* openHandle(const ConnectionInfo& info, int flags)
{
    if (info.file.isEmpty())
        throw StoreError(QStringLiteral("bağlantı metninde veritabanı dosyası yok"),
                         FailureCause::FileMissing);
    const QByteArray password = info.key.toUtf8();
    sqlite3* db = nullptr;
    int rc = SQLITE_NOTADB;
    // A new file has no salt yet: it is keyed with the password.
    if (!password.isEmpty() && !(flags & SQLITE_OPEN_CREATE)) {
        db = openRaw(info.file, flags);
        const QByteArray raw = rawKeyFor(saltOf(db), password);
        if (raw.isEmpty()) {
            rc = keyAndCheck(db, password);
        } else {
            rc = keyAndCheck(db, raw);
            // Only a key that does not fit is worth a second try.
            if (rc == SQLITE_NOTADB) {
                sqlite3_close(db);
                db = nullptr;
            }
        }
    }
    if (!db) {
        db = openRaw(info.file, flags);
        rc = keyAndCheck(db, password);
    }
    if (rc != SQLITE_OK) {
        const QString m = engineText(db, rc) + QStringLiteral(": ") + info.file;
        sqlite3_close(db);
        throw StoreError(m, causeOfSqliteResult(rc));
    }
    return db;
}

}  // namespace

void Connection::open(const QString& connection, int flags)
{
    const ConnectionInfo info = parseConnectionString(connection);
    // The folder of the file decides: with a connection file there, the
    // server holds the tables.
    const QString folder = QFileInfo(info.file).absolutePath();
    if (!info.file.isEmpty() && serverBacked(folder)) {
        server_ = openServer(readServerFile(folder));
        return;
    }
    if (!QFileInfo(info.file).isFile())
        throw StoreError(QStringLiteral("veritabanı dosyası bulunamadı: ") + info.file,
                         FailureCause::FileMissing);
    db_ = openHandle(info, flags);
}

Connection::Connection(const QString& connection)
{
    open(connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX);
}

Connection::Connection(const QString& connection, OnFiles)
{
    const ConnectionInfo info = parseConnectionString(connection);
    if (!QFileInfo(info.file).isFile())
        throw StoreError(QStringLiteral("veritabanı dosyası bulunamadı: ") + info.file,
                         FailureCause::FileMissing);
    db_ = openHandle(info, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX);
}

Connection::Connection(Db db, OneThreadAtATime)
{
    open(connectionString(db), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
}

Connection::~Connection()
{
    if (db_)
        sqlite3_close_v2(db_);
    closeServer(server_);
}

int Connection::execute(const QString& sql, const QStringList& params)
{
    if (server_)
        return serverExecute(server_, sql, params);
    sqlite3_stmt* stmt = prepare(db_, sql);
    try {
        bindAll(db_, stmt, params);
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        const QString m = engineText(db_, rc);
        sqlite3_finalize(stmt);
        throw StoreError(m, causeOfSqliteResult(rc));
    }
    sqlite3_finalize(stmt);
    return sqlite3_changes(db_);
}

RecordSet::RecordSet(Connection& connection, const QString& sql, const QStringList& params)
    : conn_(connection)
{
    if (connection.onServer()) {
        result_ = serverQuery(connection.serverHandle(), sql, params);
        row_ = 0;
        started_ = true;
        eof_ = PQntuples(result_) == 0;
        return;
    }
    stmt_ = prepare(connection.db_, sql);
    try {
        bindAll(connection.db_, stmt_, params);
        moveNext();
    } catch (...) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw;
    }
}

RecordSet::~RecordSet()
{
    if (stmt_)
        sqlite3_finalize(stmt_);
    if (result_)
        PQclear(result_);
}

void RecordSet::moveNext()
{
    if (result_) {
        if (!eof_ && ++row_ >= PQntuples(result_))
            eof_ = true;
        return;
    }
    // Stepping a finished statement would start it again from the top.
    if (started_ && eof_)
        return;
    started_ = true;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        eof_ = false;
        return;
    }
    eof_ = true;
    if (rc != SQLITE_DONE)
        throw StoreError(engineText(conn_.db_, rc), causeOfSqliteResult(rc));
}

int RecordSet::columnCount() const
{
    return result_ ? PQnfields(result_) : sqlite3_column_count(stmt_);
}

QString RecordSet::field(int index) const
{
    if (eof_ || index < 0 || index >= columnCount())
        throw StoreError(QStringLiteral("böyle bir sütun yok: %1").arg(index));
    if (result_)
        return PQgetisnull(result_, row_, index)
                   ? QString()
                   : QString::fromUtf8(PQgetvalue(result_, row_, index),
                                       PQgetlength(result_, row_, index));
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    const int n = sqlite3_column_bytes(stmt_, index);
    return t ? QString::fromUtf8(t, n) : QString();
}

QString RecordSet::field(const char* column) const
{
    const int n = columnCount();
    for (int i = 0; i < n; ++i)
        if (sqlite3_stricmp(result_ ? PQfname(result_, i) : sqlite3_column_name(stmt_, i),
                            column) == 0)
            return field(i);
    throw StoreError(QStringLiteral("böyle bir sütun yok: ") + QString::fromUtf8(column));
}

void readRows(Sql id, const QStringList& params, const std::function<bool(const RecordSet&)>& onRow,
              bool allCategories)
{
    Connection conn(statement(id).db);
    RecordSet rs(conn, statementText(id, allCategories), params);
    while (!rs.eof()) {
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

// The cursor on an SQLite file: a connection opened without the engine's
// own locking, which is sound because one thread at a time reads it (the
// cursor's rule), and no call into the engine takes a lock.
class SqliteCursor final : public Cursor::Backend {
public:
    SqliteCursor(Sql id, const QVariantList& params, const Cursor::Options& options)
        : conn_(statement(id).db, Connection::OneThreadAtATime{}),
          db_(ConnectionAccess::handle(conn_))
    {
        if (options.largeCache)
            sqlite3_exec(db_, "PRAGMA cache_size = -262144", nullptr, nullptr, nullptr);
        stmt_ = prepare(db_, statementText(id, options.allCategories));
        const int expected = sqlite3_bind_parameter_count(stmt_);
        if (expected != params.size())
            fail(QStringLiteral("parametre sayısı uyuşmuyor: %1 beklenen, %2 verilen")
                     .arg(expected)
                     .arg(params.size()));
        for (int i = 0; i < params.size(); ++i) {
            const QVariant& v = params.at(i);
            int rc;
            if (v.typeId() == QMetaType::LongLong) {
                rc = sqlite3_bind_int64(stmt_, i + 1, v.toLongLong());
            } else {
                const QByteArray u = v.toString().toUtf8();
                rc = sqlite3_bind_text(stmt_, i + 1, u.constData(), static_cast<int>(u.size()),
                                       SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK)
                fail(engineText(db_, rc), causeOfSqliteResult(rc));
        }
    }
    ~SqliteCursor() override { sqlite3_finalize(stmt_); }

    int column(const char* name) const override
    {
        const int n = sqlite3_column_count(stmt_);
        for (int i = 0; i < n; ++i)
            if (sqlite3_stricmp(sqlite3_column_name(stmt_, i), name) == 0)
                return i;
        return -1;
    }

    bool next(const std::vector<int>& columns, QByteArrayView* cells) override
    {
        const int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE)
                fail(engineText(db_, rc), causeOfSqliteResult(rc));
            return false;
        }
        for (const int i : columns) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
            *cells++ = t ? QByteArrayView(t, sqlite3_column_bytes(stmt_, i)) : QByteArrayView();
        }
        return true;
    }

private:
    [[noreturn]] void fail(const QString& message, FailureCause cause = FailureCause::Unknown)
    {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw StoreError(message, cause);
    }

    Connection conn_;
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

Cursor::Cursor(Sql id, const QVariantList& params) : Cursor(id, params, Options{})
{}

Cursor::Cursor(Sql id, const QVariantList& params, Options options)
    : backend_(serverBacked(programFolder())
                   ? serverCursorBackend(statementText(id, options.allCategories), params)
                   : std::make_unique<SqliteCursor>(id, params, options))
{}

Cursor::~Cursor() = default;

void Cursor::selectColumns(const std::vector<const char*>& names)
{
    std::vector<int> columns;
    columns.reserve(names.size());
    for (const char* name : names) {
        const int i = backend_->column(name);
        if (i < 0)
            throw StoreError(QStringLiteral("böyle bir sütun yok: ") + QString::fromUtf8(name));
        columns.push_back(i);
    }
    columns_ = std::move(columns);
    cells_.assign(columns_.size(), QByteArrayView());
}

void Cursor::selectFirstColumns(int n)
{
    columns_.clear();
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
    if (serverBacked(programFolder()))
        return 0;
    return QFileInfo(parseConnectionString(connectionString(db)).file).size();
}

namespace {
// The record columns of a record table: every value a text, empty when not
// given; the category in the Turkish order.
QString recordColumnsDdl()
{
    QStringList columns;
    for (const char* name : kColumns)
        columns << QString::fromLatin1(name) + QStringLiteral(" TEXT NOT NULL DEFAULT ''") +
                       (columns.isEmpty() ? QStringLiteral(" COLLATE TURKCE") : QString());
    return columns.join(QStringLiteral(", "));
}

void createOne(const QString& file, const QString& key, const QStringList& ddl)
{
    ConnectionInfo info{file, key};
    sqlite3* db = openHandle(info, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    QString failure;
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    for (const QString& s : ddl) {
        char* err = nullptr;
        if (sqlite3_exec(db, s.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            failure = QString::fromUtf8(err ? err : "create failed");
            sqlite3_free(err);
            break;
        }
    }
    if (failure.isEmpty() && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) != SQLITE_OK)
        failure = engineText(db, SQLITE_ERROR);
    sqlite3_close(db);
    if (!failure.isEmpty()) {
        QFile::remove(file);
        throw StoreError(failure);
    }
}
}  // namespace

void createDatabaseFiles(const QString& folder)
{
    const QDir dir(folder);
    const QString firmalar = dir.filePath(QStringLiteral("firmalar.mdb"));
    const QString parola = dir.filePath(QStringLiteral("parola.mdb"));
    const QString meltra = dir.filePath(QStringLiteral("meltrabulten.mdb"));
    for (const QString& f : {firmalar, parola, meltra})
        if (QFileInfo::exists(f))
            throw StoreError(QStringLiteral("dosya zaten var, üzerine yazılmadı: ") + f);
    if (!dir.exists())
        throw StoreError(QStringLiteral("klasör bulunamadı: ") + folder);

    const QString key = QString::fromLatin1(kDatabaseKey);
    const QString rec = recordColumnsDdl();
    const QString cat = QStringLiteral("(kodu INTEGER PRIMARY KEY AUTOINCREMENT, kategori TEXT NOT "
                                       "NULL DEFAULT '' COLLATE TURKCE)");
    const QString recTable =
        QStringLiteral("(kodu INTEGER PRIMARY KEY AUTOINCREMENT, ") + rec + QStringLiteral(")");
    QStringList records, categories, indexes;
    for (const RecordKind* kind : {&company(), &person()}) {
        const QString table = QString::fromLatin1(kind->table);
        records << QStringLiteral("create table ") + table + recTable;
        categories << QStringLiteral("create table ") + QString::fromLatin1(kind->categoryTable) +
                          cat;
        // Lets the lists come back in category order without a sort.
        indexes << QStringLiteral("create index %1_kategori on %1(kategori)").arg(table);
    }
    try {
        createOne(firmalar, key, records + categories + indexes);
        createOne(parola, key,
                  {QStringLiteral("create table parola (parola TEXT NOT NULL DEFAULT '')"),
                   QStringLiteral("insert into parola(parola) values('%1')")
                       .arg(QLatin1String(kDefaultPassword))});
        createOne(meltra, QString(),
                  {QStringLiteral("create table gruplar (grupadi TEXT NOT NULL DEFAULT '')"),
                   QStringLiteral("create table mailler (grupadi TEXT NOT NULL DEFAULT '', "
                                  "mail TEXT NOT NULL DEFAULT '')"),
                   QStringLiteral("create table ayarlar (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "infMailSunucu TEXT NOT NULL DEFAULT '', "
                                  "infMailKullaniciAdi TEXT NOT NULL DEFAULT '' COLLATE TURKCE, "
                                  "infMailSifre TEXT NOT NULL DEFAULT '', "
                                  "infMailYollayanadi TEXT NOT NULL DEFAULT '')")});
    } catch (...) {
        // Nothing half-made is left behind.
        for (const QString& f : {firmalar, parola, meltra})
            QFile::remove(f);
        throw;
    }
}

}  // namespace store
