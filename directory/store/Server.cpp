#include "Server.h"

#include "Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <libpq-fe.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// The tables of the three databases as the server keeps them (names folded
// to small letters, as the server folds the unquoted names of the
// statements), each with its key column, if any, first.
struct Table {
    const char* name;
    const char* key;            // assigned by the server on insert; empty: none
    QList<const char*> columns; // every column, in order
};

#define RECORD_COLS "kategori", "firma_adi", "ilgili1", "cep1", "is1", "is2", "ilgili2", "cep2", \
                    "faks1", "faks2", "ulke", "sehir", "ilce", "postakodu", "email", "web", "acikadres"

const QList<Table>& tables()
{
    static const QList<Table> t = {
        {"kayitlar", "kodu", {"kodu", RECORD_COLS}},
        {"kisiler", "kodu", {"kodu", RECORD_COLS}},
        {"kategori", "kodu", {"kodu", "kategori"}},
        {"kkategori", "kodu", {"kodu", "kategori"}},
        {"parola", "", {"parola"}},
        {"gruplar", "", {"grupadi"}},
        {"mailler", "", {"grupadi", "mail"}},
        {"ayarlar", "id",
         {"id", "infmailsunucu", "infmailkullaniciadi", "infmailsifre", "infmailyollayanadi"}},
    };
    return t;
}

// The columns ordered by the Turkish alphabet.
bool turkishOrdered(const QByteArray& table, const QByteArray& column)
{
    return (column == "kategori" && table != "parola")
           || (table == "ayarlar" && column == "infmailkullaniciadi");
}

constexpr const char* kCollation = "turkce";

QString cause(const char* text) { return QString::fromUtf8(text); }

// The cause of a failed connection, in Turkish. The client library's words
// are English; they are matched, never shown (they may name the user or the
// host, never the password, but they are no Turkish).
QString connectFailureCause(const QByteArray& error, const ServerSettings& settings)
{
    const QByteArray e = error.toLower();
    const auto has = [&](const char* s) { return e.contains(s); };
    const QString where = QStringLiteral(" (") + settings.describe() + QLatin1Char(')');
    if (has("password authentication failed") || has("no password supplied")
        || has("authentication failed") || (has("role") && has("does not exist")))
        return cause("Sunucu kullanıcı adını ya da parolayı kabul etmedi.") + where;
    if (has("pg_hba.conf"))
        return cause("Sunucu bu bilgisayardan gelen bağlantıya izin vermiyor.") + where;
    if (has("database") && has("does not exist"))
        return cause("Sunucuda bu adla bir veritabanı yok.") + where;
    if (has("permission denied") || has("not permitted to log in"))
        return cause("Kullanıcının bu veritabanına bağlanma izni yok.") + where;
    if (has("could not translate host name"))
        return cause("Sunucunun adı çözülemedi.") + where;
    if (has("ssl") || has("certificate"))
        return cause("Güvenli bağlantı (TLS) kurulamadı.") + where;
    if (has("starting up") || has("shutting down") || has("recovery mode"))
        return cause("Sunucu şu anda açılıyor ya da kapanıyor.") + where;
    if (has("too many") || has("connection slots"))
        return cause("Sunucu yeni bağlantı kabul etmiyor: bağlantı sınırı dolu.") + where;
    if (has("timeout"))
        return cause("Sunucu zamanında yanıt vermedi.") + where;
    return cause("Sunucuya ulaşılamıyor: sunucu çalışmıyor ya da adres yanlış.") + where;
}

// True when a failed statement failed because the connection did.
bool connectionBroke(pg_conn* conn, const pg_result* result)
{
    if (PQstatus(conn) != CONNECTION_OK)
        return true;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (!state)
        return !result;
    const QByteArray s(state);
    return s.startsWith("08") || s == "57P01" || s == "57P02" || s == "57P03";
}

[[noreturn]] void throwStatementFailure(pg_conn* conn, pg_result* result)
{
    if (connectionBroke(conn, result)) {
        PQclear(result);
        throw StoreError::serverUnreachable(cause("Sunucuyla bağlantı işlem sırasında koptu."));
    }
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString m = QString::fromUtf8(primary ? primary : PQerrorMessage(conn)).trimmed();
    PQclear(result);
    throw StoreError(m);
}

struct ResultOwner {
    pg_result* r;
    ~ResultOwner() { PQclear(r); }
};

// The statements whose text differs on the server, by their text on the
// files: the keys break ties in the orders that the files give by their
// storage order, and cdbl is the server's cast to a number.
const QHash<QString, QString>& serverVariants()
{
    static const QHash<QString, QString> v = [] {
        QHash<QString, QString> h;
        const auto add = [&](Sql id, const char* text, bool all = false) {
            h.insert(statementText(id, all), QString::fromUtf8(text));
        };
        add(Sql::CompanyList, "select * from KAYITLAR where kategori =? order by kategori ASC, kodu ASC");
        add(Sql::CompanyList, "select * from KAYITLAR where kategori =kategori order by kategori ASC, kodu ASC", true);
        add(Sql::PersonList, "select * from KISILER where kategori =? order by kategori ASC, kodu ASC");
        add(Sql::PersonList, "select * from KISILER where kategori =kategori order by kategori ASC, kodu ASC", true);
        add(Sql::CompanyCategories, "select * from KATEGORI order by kodu ASC");
        add(Sql::PersonCategories, "select * from KKATEGORI order by kodu ASC");
        add(Sql::MailSettingsList, "select * from ayarlar order by infMailKullaniciAdi ASC, id ASC");
        add(Sql::MailSettingsDelete,
            "delete from ayarlar where cast(id as double precision)=cast(? as double precision)");
        return h;
    }();
    return v;
}

class ServerConn {
public:
    explicit ServerConn(const ServerSettings& s) : m_conn(openServer(s)) {}
    ~ServerConn() { closeServer(m_conn); }
    pg_conn* get() const { return m_conn; }
    int exec(const QString& sql, const QStringList& params = {})
    {
        return serverExecute(m_conn, sql, params);
    }
    // The first column of the first row, as text.
    QString value(const QString& sql, const QStringList& params = {})
    {
        ResultOwner r{serverQuery(m_conn, sql, params)};
        return PQntuples(r.r) > 0 ? QString::fromUtf8(PQgetvalue(r.r, 0, 0)) : QString();
    }
private:
    pg_conn* m_conn;
};

// Rolls back unless committed.
class Transaction {
public:
    Transaction(ServerConn& c, const char* begin = "begin") : m_c(c) { m_c.exec(QString::fromUtf8(begin)); }
    ~Transaction()
    {
        if (!m_done)
            PQclear(PQexec(m_c.get(), "rollback"));
    }
    void commit()
    {
        m_c.exec(QStringLiteral("commit"));
        m_done = true;
    }
private:
    ServerConn& m_c;
    bool m_done = false;
};

// One value in the server's COPY text format.
void appendCopyValue(QByteArray& line, const QString& value)
{
    for (const char c : value.toUtf8()) {
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += c;
        }
    }
}

QString columnList(const Table& t)
{
    QStringList c;
    for (const char* n : t.columns)
        c << QString::fromLatin1(n);
    return c.join(QLatin1Char(','));
}

// Starts a COPY statement, which answers with the given state.
void startCopy(ServerConn& c, const QString& sql, ExecStatusType expected)
{
    pg_result* r = PQexec(c.get(), sql.toUtf8().constData());
    if (PQresultStatus(r) != expected)
        throwStatementFailure(c.get(), r);
    PQclear(r);
}

// Reads the outcome of a COPY whose data has been sent or read.
void finishCopy(ServerConn& c)
{
    pg_result* r = PQgetResult(c.get());
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        throwStatementFailure(c.get(), r);
    PQclear(r);
    while ((r = PQgetResult(c.get())))
        PQclear(r);
}

// Sends COPY lines (each ending in "\n") into a table.
void copyIn(ServerConn& c, const Table& t, const QByteArray& lines)
{
    const QString sql = QStringLiteral("copy %1(%2) from stdin").arg(QString::fromLatin1(t.name), columnList(t));
    startCopy(c, sql, PGRES_COPY_IN);
    if (!lines.isEmpty() && PQputCopyData(c.get(), lines.constData(), static_cast<int>(lines.size())) != 1)
        throwStatementFailure(c.get(), nullptr);
    if (PQputCopyEnd(c.get(), nullptr) != 1)
        throwStatementFailure(c.get(), nullptr);
    finishCopy(c);
}

// Every row of a table in COPY text format, in key order.
QByteArray copyOut(ServerConn& c, const Table& t)
{
    QString select = QStringLiteral("select %1 from %2").arg(columnList(t), QString::fromLatin1(t.name));
    select += QStringLiteral(" order by ") + QString::fromLatin1(*t.key ? t.key : t.columns.first());
    const QString sql = QStringLiteral("copy (%1) to stdout").arg(select);
    startCopy(c, sql, PGRES_COPY_OUT);
    QByteArray out;
    char* buffer = nullptr;
    int n;
    while ((n = PQgetCopyData(c.get(), &buffer, 0)) > 0) {
        out.append(buffer, n);
        PQfreemem(buffer);
    }
    if (n == -2)
        throwStatementFailure(c.get(), nullptr);
    finishCopy(c);
    return out;
}

// After many rows arrived at once: sets each key's next value past the
// highest key in its table, and lets the planner know the tables' new
// sizes, so that the lists are read through the category index at once
// rather than sorted.
void afterBulkLoad(ServerConn& c)
{
    for (const Table& t : tables()) {
        if (*t.key)
            c.exec(QStringLiteral("select setval(pg_get_serial_sequence('%1','%2'), "
                                  "coalesce((select max(%2) from %1), 0) + 1, false)")
                       .arg(QString::fromLatin1(t.name), QString::fromLatin1(t.key)));
        c.exec(QStringLiteral("analyze ") + QString::fromLatin1(t.name));
    }
}

// Waits until no other desk moves, loads or creates (one lock number for
// all three), for the rest of the transaction.
void lockSchemaWork(ServerConn& c) { c.exec(QStringLiteral("select pg_advisory_xact_lock(4710265839)")); }

} // namespace

QString serverFilePath(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kServerFileName));
}

bool serverBacked(const QString& folder)
{
    const QFileInfo f(serverFilePath(folder));
    return f.exists() || f.isSymLink();
}

QByteArray ServerSettings::value(const char* keyword) const
{
    for (const auto& [k, v] : values)
        if (k == keyword)
            return v;
    return {};
}

QString ServerSettings::describe() const
{
    QString host = QString::fromUtf8(value("host"));
    if (host.isEmpty())
        host = QString::fromUtf8(value("hostaddr"));
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    QString port = QString::fromUtf8(value("port"));
    QString d = QString::fromUtf8(value("user"));
    if (!d.isEmpty())
        d += QLatin1Char('@');
    d += host;
    if (!port.isEmpty())
        d += QLatin1Char(':') + port;
    const QString db = QString::fromUtf8(value("dbname"));
    if (!db.isEmpty())
        d += QLatin1Char('/') + db;
    return d;
}

ServerSettings parseServerUri(const QString& uri)
{
    const QByteArray text = uri.trimmed().toUtf8();
    char* error = nullptr;
    PQconninfoOption* options = text.isEmpty() ? nullptr : PQconninfoParse(text.constData(), &error);
    if (error)
        PQfreemem(error);
    if (!options)
        throw StoreError(cause("Bağlantı metni geçerli bir PostgreSQL bağlantı adresi değil "
                               "(örnek: postgresql://kullanici@sunucu:5432/velmora)."));
    ServerSettings s;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val && *o->val)
            s.values.append({QByteArray(o->keyword), QByteArray(o->val)});
    PQconninfoFree(options);
    return s;
}

ServerSettings readServerFile(const QString& folder)
{
    const QString path = serverFilePath(folder);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw StoreError::serverUnreachable(cause("Bağlantı dosyası okunamadı: ") + path);
    ServerSettings s;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            throw StoreError::serverUnreachable(cause("Bağlantı dosyası bozuk: ") + path);
        s.values.append({line.left(eq), QByteArray::fromPercentEncoding(line.mid(eq + 1))});
    }
    if (s.values.isEmpty())
        throw StoreError::serverUnreachable(cause("Bağlantı dosyası boş: ") + path);
    return s;
}

void writeServerFile(const QString& folder, const ServerSettings& settings)
{
    QByteArray content = "# VELMORA: the database server of this program folder (libpq settings)\n";
    for (const auto& [k, v] : settings.values)
        content += k + '=' + v.toPercentEncoding() + '\n';
    const QString path = serverFilePath(folder);
    const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".yeni"));
    ::unlink(tmp.constData());
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw StoreError(cause("Bağlantı dosyası yazılamadı: ") + path + QStringLiteral(" (")
                         + QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')'));
    bool ok = ::fchmod(fd, 0600) == 0;
    qsizetype done = 0;
    while (ok && done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, static_cast<size_t>(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(tmp.constData());
        throw StoreError(cause("Bağlantı dosyası yazılamadı: ") + path);
    }
}

pg_conn* openServer(const ServerSettings& settings)
{
    QList<QByteArray> keys;
    QList<QByteArray> values;
    for (const auto& [k, v] : settings.values) {
        keys << k;
        values << v;
    }
    // A server that does not answer must not hold the screen for long.
    const auto byDefault = [&](const char* k, const char* v) {
        if (!keys.contains(QByteArray(k))) {
            keys << QByteArray(k);
            values << QByteArray(v);
        }
    };
    byDefault("connect_timeout", "10");
    byDefault("application_name", "velmora");
    keys << QByteArray("client_encoding");
    values << QByteArray("UTF8");
    std::vector<const char*> k;
    std::vector<const char*> v;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    pg_conn* conn = PQconnectdbParams(k.data(), v.data(), 0);
    if (!conn)
        throw StoreError::serverUnreachable(cause("Bellek yetmedi."));
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString c = connectFailureCause(QByteArray(PQerrorMessage(conn)), settings);
        PQfinish(conn);
        throw StoreError::serverUnreachable(c);
    }
    return conn;
}

void closeServer(pg_conn* conn)
{
    if (conn)
        PQfinish(conn);
}

QByteArray serverStatementText(const QString& sql)
{
    const QString text = serverVariants().value(sql, sql);
    QByteArray out;
    out.reserve(text.size() + 16);
    int n = 0;
    bool quoted = false;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        if (ch == QLatin1Char('?') && !quoted)
            out += '$' + QByteArray::number(++n);
        else
            out += QString(ch).toUtf8();
    }
    return out;
}

namespace {

pg_result* run(pg_conn* conn, const QString& sql, const QStringList& params)
{
    const QByteArray text = serverStatementText(sql);
    QList<QByteArray> utf8;
    std::vector<const char*> values;
    for (const QString& p : params)
        utf8 << p.toUtf8();
    for (const QByteArray& u : utf8)
        values.push_back(u.constData());
    pg_result* r = PQexecParams(conn, text.constData(), static_cast<int>(values.size()), nullptr,
                                values.data(), nullptr, nullptr, 0);
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        throwStatementFailure(conn, r);
    return r;
}

} // namespace

int serverExecute(pg_conn* conn, const QString& sql, const QStringList& params)
{
    ResultOwner r{run(conn, sql, params)};
    return QByteArray(PQcmdTuples(r.r)).toInt();
}

pg_result* serverQuery(pg_conn* conn, const QString& sql, const QStringList& params)
{
    return run(conn, sql, params);
}

namespace {

// The read cursor on the server, on a connection of its own. The statement
// is prepared and described (its columns named) at once, and sent without
// waiting: the server works on it while the maker prepares other cursors,
// and the whole result is taken at the first step, on whichever thread
// reads the cursor. The rows are handed out as views of the result's bytes.
class ServerCursor final : public Cursor::Backend {
public:
    ServerCursor(const QString& sql, const QVariantList& params)
        : m_conn(openServer(readServerFile(programFolder())))
    {
        try {
            start(sql, params);
        } catch (...) {
            closeServer(m_conn);
            throw;
        }
    }
    ~ServerCursor() override
    {
        PQclear(m_result);
        closeServer(m_conn);
    }

    int column(const char* name) const override
    {
        for (qsizetype i = 0; i < m_names.size(); ++i)
            if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    }

    bool next(const std::vector<int>& columns, QByteArrayView* cells) override
    {
        if (!m_result)
            take();
        if (m_row + 1 >= m_rows)
            return false;
        ++m_row;
        for (const int c : columns)
            *cells++ = PQgetisnull(m_result, m_row, c)
                           ? QByteArrayView()
                           : QByteArrayView(PQgetvalue(m_result, m_row, c), PQgetlength(m_result, m_row, c));
        return true;
    }

private:
    void start(const QString& sql, const QVariantList& params)
    {
        const QByteArray text = serverStatementText(sql);
        for (const QVariant& p : params)
            m_params << (p.typeId() == QMetaType::LongLong ? QByteArray::number(p.toLongLong())
                                                           : p.toString().toUtf8());
        pg_result* r = PQprepare(m_conn, "", text.constData(), static_cast<int>(m_params.size()), nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            throwStatementFailure(m_conn, r);
        PQclear(r);
        r = PQdescribePrepared(m_conn, "");
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            throwStatementFailure(m_conn, r);
        for (int i = 0; i < PQnfields(r); ++i)
            m_names << QByteArray(PQfname(r, i));
        PQclear(r);
        std::vector<const char*> values;
        for (const QByteArray& v : m_params)
            values.push_back(v.constData());
        if (PQsendQueryPrepared(m_conn, "", static_cast<int>(values.size()), values.data(), nullptr,
                                nullptr, 0) != 1)
            throwStatementFailure(m_conn, nullptr);
    }

    void take()
    {
        pg_result* r = PQgetResult(m_conn);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            throwStatementFailure(m_conn, r);
        m_result = r;
        m_rows = PQntuples(r);
        while ((r = PQgetResult(m_conn)))
            PQclear(r);
        // The result is all that is needed from here on.
        closeServer(m_conn);
        m_conn = nullptr;
    }

    pg_conn* m_conn;
    QList<QByteArray> m_params;
    QList<QByteArray> m_names;
    pg_result* m_result = nullptr;
    int m_rows = 0;
    int m_row = -1;
};

} // namespace

std::unique_ptr<Cursor::Backend> serverCursorBackend(const QString& sql, const QVariantList& params)
{
    return std::make_unique<ServerCursor>(sql, params);
}

SchemaResult ensureServerSchema(const ServerSettings& settings)
{
    ServerConn c(settings);
    Transaction tx(c);
    lockSchemaWork(c);
    QHash<QByteArray, QList<QByteArray>> found;
    {
        ResultOwner r{serverQuery(
            c.get(),
            QStringLiteral("select table_name, column_name, coalesce(collation_name, ''), "
                           "coalesce(is_identity, 'NO') from information_schema.columns "
                           "where table_schema = current_schema() order by table_name, ordinal_position"),
            {})};
        QHash<QByteArray, bool> wanted;
        for (const Table& t : tables())
            wanted.insert(t.name, true);
        QStringList wrong;
        for (int i = 0; i < PQntuples(r.r); ++i) {
            const QByteArray table = PQgetvalue(r.r, i, 0);
            const QByteArray column = PQgetvalue(r.r, i, 1);
            if (!wanted.contains(table))
                continue;
            found[table] << column;
            const bool turkish = QByteArray(PQgetvalue(r.r, i, 2)) == kCollation;
            if (turkishOrdered(table, column) && !turkish)
                wrong << QStringLiteral("%1.%2 Türkçe sıralanmıyor").arg(QString::fromLatin1(table), QString::fromLatin1(column));
            for (const Table& t : tables())
                if (table == t.name && column == t.key && QByteArray(PQgetvalue(r.r, i, 3)) != "YES")
                    wrong << QStringLiteral("%1.%2 sunucunun verdiği bir anahtar değil")
                                 .arg(QString::fromLatin1(table), QString::fromLatin1(column));
        }
        if (!found.isEmpty()) {
            for (const Table& t : tables()) {
                QList<QByteArray> expected;
                for (const char* col : t.columns)
                    expected << QByteArray(col);
                const QList<QByteArray> have = found.value(t.name);
                if (have.isEmpty())
                    wrong << QStringLiteral("%1 tablosu yok").arg(QString::fromLatin1(t.name));
                else if (have != expected)
                    wrong << QStringLiteral("%1 tablosunun sütunları farklı").arg(QString::fromLatin1(t.name));
            }
            if (!wrong.isEmpty())
                throw StoreError(cause("Sunucudaki tablolar VELMORA'nın tablolarıyla uyuşmuyor: ")
                                 + wrong.join(QStringLiteral("; ")) + QLatin1Char('.'));
            tx.commit();
            return SchemaResult::Accepted;
        }
    }
    const QString text = QStringLiteral(" text not null default ''");
    const QString turkish = QStringLiteral(" text not null default '' collate ") + QString::fromLatin1(kCollation);
    const QString key = QStringLiteral(" integer generated by default as identity primary key");
    QString record;
    for (const char* col : tables().first().columns) {
        const QByteArray name(col);
        if (name == "kodu")
            continue;
        record += QStringLiteral(", ") + QString::fromLatin1(name) + (name == "kategori" ? turkish : text);
    }
    if (c.value(QStringLiteral("select count(*) from pg_collation where collname = 'turkce' "
                               "and collnamespace = current_schema()::regnamespace")) == QLatin1String("0"))
        c.exec(QStringLiteral("create collation turkce (provider = icu, locale = 'tr-TR')"));
    const QStringList ddl = {
        QStringLiteral("create table kayitlar (kodu") + key + record + QLatin1Char(')'),
        QStringLiteral("create table kisiler (kodu") + key + record + QLatin1Char(')'),
        QStringLiteral("create table kategori (kodu") + key + QStringLiteral(", kategori") + turkish + QLatin1Char(')'),
        QStringLiteral("create table kkategori (kodu") + key + QStringLiteral(", kategori") + turkish + QLatin1Char(')'),
        QStringLiteral("create index kayitlar_kategori on kayitlar(kategori, kodu)"),
        QStringLiteral("create index kisiler_kategori on kisiler(kategori, kodu)"),
        QStringLiteral("create table parola (parola") + text + QLatin1Char(')'),
        QStringLiteral("insert into parola(parola) values('750913')"),
        QStringLiteral("create table gruplar (grupadi") + text + QLatin1Char(')'),
        QStringLiteral("create table mailler (grupadi") + text + QStringLiteral(", mail") + text + QLatin1Char(')'),
        QStringLiteral("create table ayarlar (id") + key + QStringLiteral(", infMailSunucu") + text
            + QStringLiteral(", infMailKullaniciAdi") + turkish + QStringLiteral(", infMailSifre") + text
            + QStringLiteral(", infMailYollayanadi") + text + QLatin1Char(')'),
    };
    for (const QString& s : ddl)
        c.exec(s);
    tx.commit();
    return SchemaResult::Created;
}

MoveCounts moveFilesToServer(const QString& folder)
{
    const ServerSettings settings = readServerFile(folder);
    // Everything is read from the files first, so that the server's
    // transaction stays short.
    QHash<QByteArray, QByteArray> lines;
    QHash<QByteArray, int> counts;
    const auto read = [&](Db db, const Table& t) {
        Connection files(connectionString(db, folder), Connection::OnFiles{});
        QString select = QStringLiteral("select %1 from %2").arg(columnList(t), QString::fromLatin1(t.name));
        if (*t.key)
            select += QStringLiteral(" order by ") + QString::fromLatin1(t.key);
        RecordSet rs(files, select);
        QByteArray& out = lines[t.name];
        int n = 0;
        while (!rs.eof()) {
            for (int i = 0; i < t.columns.size(); ++i) {
                if (i)
                    out += '\t';
                appendCopyValue(out, rs.field(i));
            }
            out += '\n';
            ++n;
            rs.moveNext();
        }
        counts[t.name] = n;
    };
    QString password;
    for (const Table& t : tables()) {
        const QByteArray name(t.name);
        if (name == "parola") {
            Connection files(connectionString(Db::Parola, folder), Connection::OnFiles{});
            RecordSet rs(files, statementText(Sql::PasswordRead));
            if (rs.eof())
                throw StoreError(cause("Dosyalarda kayıtlı şifre yok; taşıma yapılmadı."));
            password = rs.field(0);
            continue;
        }
        const Db db = (name == "gruplar" || name == "mailler" || name == "ayarlar") ? Db::Meltrabulten : Db::Firmalar;
        read(db, t);
    }

    ServerConn c(settings);
    Transaction tx(c);
    lockSchemaWork(c);
    for (const Table& t : tables()) {
        if (QByteArray(t.name) == "parola")
            continue;
        c.exec(QStringLiteral("lock table %1 in exclusive mode").arg(QString::fromLatin1(t.name)));
        if (c.value(QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(t.name))) != QLatin1String("0"))
            throw StoreError(cause("Sunucuda zaten kayıt var (") + QString::fromLatin1(t.name)
                             + cause(" tablosu); taşıma yapılmadı."));
    }
    for (const Table& t : tables())
        if (QByteArray(t.name) != "parola")
            copyIn(c, t, lines.value(t.name));
    if (c.exec(QStringLiteral("update parola set parola =?"), {password}) == 0)
        c.exec(QStringLiteral("insert into parola(parola) values(?)"), {password});
    afterBulkLoad(c);
    tx.commit();
    return {counts.value("kayitlar"), counts.value("kisiler"), counts.value("kategori"),
            counts.value("kkategori"), counts.value("gruplar"), counts.value("mailler"),
            counts.value("ayarlar")};
}

namespace {
constexpr const char* kDumpHeader = "VELMORA SUNUCU DOKUMU 1";
}

void writeServerDump(const QString& folder, const QString& dumpFile)
{
    ServerConn c(readServerFile(folder));
    QByteArray out = QByteArray(kDumpHeader) + '\n';
    {
        Transaction tx(c, "begin isolation level repeatable read read only");
        for (const Table& t : tables()) {
            out += "TABLO " + QByteArray(t.name) + '\n';
            out += copyOut(c, t);
            out += "\\.\n";
        }
        tx.commit();
    }
    QFile f(dumpFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(out) != out.size() || !f.flush()) {
        f.close();
        QFile::remove(dumpFile);
        throw StoreError(cause("Sunucu dökümü yazılamadı: ") + dumpFile);
    }
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void loadServerDump(const QString& folder, const QString& dumpFile)
{
    QFile f(dumpFile);
    if (!f.open(QIODevice::ReadOnly))
        throw StoreError(cause("Sunucu dökümü okunamadı: ") + dumpFile);
    const QByteArray data = f.readAll();
    // The dump's sections, checked whole before the server is touched.
    QHash<QByteArray, QByteArray> sections;
    const QByteArray header = QByteArray(kDumpHeader) + '\n';
    qsizetype at = header.size();
    bool ok = data.startsWith(header);
    while (ok && at < data.size()) {
        const qsizetype eol = data.indexOf('\n', at);
        const QByteArray line = data.mid(at, eol - at);
        ok = eol > 0 && line.startsWith("TABLO ");
        if (!ok)
            break;
        const QByteArray name = line.mid(6);
        const qsizetype end = data.mid(eol + 1, 3) == "\\.\n" ? eol + 1 : data.indexOf("\n\\.\n", eol);
        ok = end > 0;
        if (!ok)
            break;
        const qsizetype bodyEnd = end == eol + 1 ? eol + 1 : end + 1;
        sections.insert(name, data.mid(eol + 1, bodyEnd - eol - 1));
        at = bodyEnd + 3;
    }
    for (const Table& t : tables())
        ok = ok && sections.contains(t.name);
    if (!ok)
        throw StoreError(cause("Sunucu dökümü bozuk: ") + dumpFile);

    ServerConn c(readServerFile(folder));
    Transaction tx(c);
    lockSchemaWork(c);
    for (const Table& t : tables())
        c.exec(QStringLiteral("lock table %1 in access exclusive mode").arg(QString::fromLatin1(t.name)));
    for (const Table& t : tables()) {
        c.exec(QStringLiteral("delete from %1").arg(QString::fromLatin1(t.name)));
        copyIn(c, t, sections.value(t.name));
    }
    afterBulkLoad(c);
    tx.commit();
}

} // namespace store
