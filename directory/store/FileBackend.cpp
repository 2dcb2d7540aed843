// The encrypted database files behind the store (SQLCipher): their open
// with the key, the Turkish collation and cdbl(), statements, transactions,
// the engine's result codes as failure causes, and the page-by-page
// snapshot of a file.
#include "Backend.h"
#include "Catalogue.h"
#include "Schema.h"
#include "Snapshot.h"
#include "Store.h"

#include <QCollator>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QMutex>

#include <sqlcipher/sqlite3.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace store {

FailureCause causeOfSqliteResult(int resultCode)
{
    switch (resultCode & 0xff) {
    case SQLITE_NOTADB:
        return FailureCause::NotADatabase;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return FailureCause::Busy;
    case SQLITE_FULL:
        return FailureCause::DiskFull;
    case SQLITE_READONLY:
        return FailureCause::ReadOnly;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return FailureCause::NoAccess;
    case SQLITE_CORRUPT:
        return FailureCause::Corrupt;
    default:
        return FailureCause::Unknown;
    }
}

namespace {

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

[[noreturn]] void fail(sqlite3* db, int rc)
{
    throw StoreError(engineText(db, rc), causeOfSqliteResult(rc));
}

class FileStatement final : public backend::Statement {
public:
    FileStatement(sqlite3* db, const QString& sql) : db_(db)
    {
        const QByteArray u = sql.toUtf8();
        const int rc =
            sqlite3_prepare_v2(db, u.constData(), static_cast<int>(u.size()), &stmt_, nullptr);
        if (rc != SQLITE_OK) {
            const QString m = engineText(db, rc);
            sqlite3_finalize(stmt_);
            throw StoreError(m, causeOfSqliteResult(rc));
        }
    }
    ~FileStatement() override { sqlite3_finalize(stmt_); }

    int parameterCount() const override { return sqlite3_bind_parameter_count(stmt_); }
    void bindText(int index, const QByteArray& utf8) override
    {
        check(sqlite3_bind_text(stmt_, index + 1, utf8.constData(), static_cast<int>(utf8.size()),
                                SQLITE_TRANSIENT));
    }
    void bindInteger(int index, qint64 value) override
    {
        check(sqlite3_bind_int64(stmt_, index + 1, value));
    }

    bool step() override
    {
        // Stepping a finished statement would start it again from the top.
        if (done_)
            return false;
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        done_ = true;
        if (rc != SQLITE_DONE) {
            const QString m = engineText(db_, rc);
            sqlite3_reset(stmt_);
            throw StoreError(m, causeOfSqliteResult(rc));
        }
        changes_ = sqlite3_changes(db_);
        return false;
    }
    void reset() override
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        done_ = false;
    }

    int columnCount() const override { return sqlite3_column_count(stmt_); }
    QByteArrayView columnName(int index) const override
    {
        return QByteArrayView(sqlite3_column_name(stmt_, index));
    }
    QByteArrayView cell(int index) const override
    {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
        return t ? QByteArrayView(t, sqlite3_column_bytes(stmt_, index)) : QByteArrayView();
    }
    void cells(const std::vector<int>& columns, QByteArrayView* out) const override
    {
        for (const int i : columns) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
            *out++ = t ? QByteArrayView(t, sqlite3_column_bytes(stmt_, i)) : QByteArrayView();
        }
    }
    int changes() const override { return changes_; }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail(db_, rc);
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool done_ = false;
    int changes_ = 0;
};

class FileConnection final : public backend::Connection {
public:
    explicit FileConnection(sqlite3* db) : db_(db) {}
    ~FileConnection() override { sqlite3_close_v2(db_); }

    sqlite3* handle() const { return db_; }

    std::unique_ptr<backend::Statement> prepare(const QString& sql) override
    {
        return std::make_unique<FileStatement>(db_, sql);
    }
    void begin(backend::TransactionKind kind) override
    {
        // A deferred transaction reads from one committed state from its
        // first read on.
        run(kind == backend::TransactionKind::Write ? "begin immediate" : "begin");
    }
    void commit() override { run("commit"); }
    void rollback() noexcept override { sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr); }
    void preferLargeCache() override { run("PRAGMA cache_size = -262144"); }
    // An insert that names its key moves the table's key counter on by
    // itself; the planner keeps no table sizes to be told of.
    void afterBulkLoad(const schema::Table&) override {}
    // The write transaction holds the whole file already.
    void lockForBulkWork(const std::vector<const schema::Table*>&) override {}

    void createTable(const schema::Table& t) override
    {
        QStringList columns;
        if (t.hasKey())
            columns << QString::fromLatin1(t.key) +
                           QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
        for (const schema::Column& c : t.columns)
            columns << definition(c);
        prepare(QStringLiteral("create table %1 (%2)")
                    .arg(t.qname(), columns.join(QStringLiteral(", "))))
            ->step();
        // Lets the lists come back in category order without a sort.
        if (t.categoryIndex)
            prepare(QStringLiteral("create index %1_kategori on %1(kategori)").arg(t.qname()))
                ->step();
    }

    QStringList columnsOf(const schema::Table& t) override
    {
        // The pragma's table form is not built into the engine; the names
        // are the schema's own.
        const std::unique_ptr<backend::Statement> s =
            prepare(QStringLiteral("PRAGMA table_info(%1)").arg(t.qname()));
        int name = 0;
        while (name < s->columnCount() && s->columnName(name) != QByteArrayView("name"))
            ++name;
        QStringList have;
        while (s->step())
            have << QString::fromUtf8(s->cell(name)).toLower();
        return have;
    }

    void addColumn(const schema::Table& t, const schema::Column& c) override
    {
        prepare(QStringLiteral("alter table %1 add column %2").arg(t.qname(), definition(c)))
            ->step();
    }

    std::optional<QStringList>
    schemaDifferences(const std::vector<const schema::Table*>& tables) override
    {
        QStringList wrong;
        bool any = false;
        for (const schema::Table* t : tables) {
            const QStringList have = columnsOf(*t);
            any = any || !have.isEmpty();
            QStringList expected;
            for (const QString& c : t->columnNames())
                expected << c.toLower();
            if (have.isEmpty())
                wrong << QStringLiteral("%1 tablosu yok").arg(t->qname());
            else if (have != expected)
                wrong << QStringLiteral("%1 tablosunun sütunları farklı").arg(t->qname());
        }
        if (!any)
            return std::nullopt;
        return wrong;
    }

    QStringList integrityFindings(int rows) override
    {
        const std::unique_ptr<backend::Statement> s =
            prepare(QStringLiteral("PRAGMA integrity_check"));
        QStringList found;
        while (found.size() < rows && s->step())
            found << QString::fromUtf8(s->cell(0)).simplified();
        if (found == QStringList{QStringLiteral("ok")})
            found.clear();
        return found;
    }

private:
    static QString definition(const schema::Column& c)
    {
        if (c.counter)
            return QString::fromLatin1(c.name) + QStringLiteral(" INTEGER NOT NULL DEFAULT 0");
        return QString::fromLatin1(c.name) + QStringLiteral(" TEXT NOT NULL DEFAULT ''") +
               (c.turkish ? QStringLiteral(" COLLATE ") + QLatin1String(kTurkishCollation)
                          : QString());
    }

    void run(const char* sql)
    {
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(db_, rc);
    }

    sqlite3* db_;
};

std::unique_ptr<FileConnection> openFileConnection(const ConnectionInfo& info,
                                                   backend::OpenOptions options)
{
    if (!options.create && !QFileInfo(info.file).isFile())
        throw StoreError(QStringLiteral("veritabanı dosyası bulunamadı: ") + info.file,
                         FailureCause::FileMissing);
    int flags = SQLITE_OPEN_READWRITE;
    flags |= options.create ? SQLITE_OPEN_CREATE : 0;
    flags |= options.oneThreadAtATime ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
    return std::make_unique<FileConnection>(openHandle(info, flags));
}

// The copy is keyed like the source: the same password, the collation and
// functions registered, through the store's own open.
ConnectionInfo copyInfo(const QString& connectionString, const QString& copyFile)
{
    return {copyFile, parseConnectionString(connectionString).key};
}

bool busyCode(int rc)
{
    rc &= 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

}  // namespace

std::unique_ptr<backend::Connection> backend::openFile(const ConnectionInfo& info,
                                                       OpenOptions options)
{
    return openFileConnection(info, options);
}

SnapshotResult snapshotDatabase(const QString& connectionString, const QString& copyFile)
{
    SnapshotResult result;
    const QByteArray copyPath = QFile::encodeName(copyFile);
    // The copy starts as an empty file of the user's own; the engine fills it.
    const int fd = ::open(copyPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        result.message = QStringLiteral("kopya oluşturulamadı: ") + copyFile;
        return result;
    }
    ::close(fd);
    auto fail = [&](SnapshotResult::Kind kind, const QString& message) {
        ::unlink(copyPath.constData());
        result.kind = kind;
        result.message = message;
        return result;
    };

    std::unique_ptr<FileConnection> source;
    try {
        source = openFileConnection(parseConnectionString(connectionString), {});
    } catch (const StoreError& e) {
        // A file that is not a database (or not one under its key) cannot be
        // copied page by page; a locked one can be tried again later.
        const bool busy = e.cause() == FailureCause::Busy;
        return fail(busy ? SnapshotResult::Busy : SnapshotResult::NotADatabase, e.message());
    }
    std::unique_ptr<FileConnection> copy;
    try {
        copy = openFileConnection(copyInfo(connectionString, copyFile), {});
    } catch (const StoreError& e) {
        return fail(SnapshotResult::Failed, e.message());
    }

    // The copy only has to last until it is packed: no waiting for the disk.
    sqlite3_exec(copy->handle(), "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);

    sqlite3_backup* backup = sqlite3_backup_init(copy->handle(), "main", source->handle(), "main");
    if (!backup)
        return fail(SnapshotResult::Failed, QString::fromUtf8(sqlite3_errmsg(copy->handle())));
    int rc = SQLITE_OK;
    // The source's busy wait runs inside each step; a few more rounds give a
    // long writing transaction room to end.
    for (int attempt = 0; attempt < 5; ++attempt) {
        rc = sqlite3_backup_step(backup, -1);
        if (!busyCode(rc))
            break;
        sqlite3_sleep(200);
    }
    const int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        const QString text = QString::fromUtf8(sqlite3_errstr(rc));
        if (busyCode(rc))
            return fail(SnapshotResult::Busy, text);
        if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT)
            return fail(SnapshotResult::NotADatabase, text);
        return fail(SnapshotResult::Failed, text);
    }
    if (finish != SQLITE_OK)
        return fail(SnapshotResult::Failed, QString::fromUtf8(sqlite3_errmsg(copy->handle())));
    copy.reset();
    source.reset();
    result.kind = SnapshotResult::Copied;
    return result;
}

}  // namespace store
