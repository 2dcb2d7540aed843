// The server behind a program folder: its connection file, connections,
// statements and read cursor.
#include "Server.h"

#include "SystemError.h"

#include "Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <libpq-fe.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

QString cause(const char* text)
{
    return QString::fromUtf8(text);
}

// The cause of a failed connection, in Turkish. The client library's words
// are English; they are matched, never shown (they may name the user or the
// host, never the password, but they are no Turkish).
QString connectFailureCause(const QByteArray& error, const ServerSettings& settings)
{
    const QByteArray e = error.toLower();
    const auto has = [&](const char* s) { return e.contains(s); };
    const QString where = QStringLiteral(" (") + settings.describe() + QLatin1Char(')');
    if (has("password authentication failed") || has("no password supplied") ||
        has("authentication failed") || (has("role") && has("does not exist")))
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
        add(Sql::CompanyList,
            "select * from KAYITLAR where kategori =? order by kategori ASC, kodu ASC");
        add(Sql::CompanyList,
            "select * from KAYITLAR where kategori =kategori order by kategori ASC, kodu ASC",
            true);
        add(Sql::PersonList,
            "select * from KISILER where kategori =? order by kategori ASC, kodu ASC");
        add(Sql::PersonList,
            "select * from KISILER where kategori =kategori order by kategori ASC, kodu ASC", true);
        add(Sql::CompanyCategories, "select * from KATEGORI order by kodu ASC");
        add(Sql::PersonCategories, "select * from KKATEGORI order by kodu ASC");
        add(Sql::MailSettingsList,
            "select * from ayarlar order by infMailKullaniciAdi ASC, id ASC");
        add(Sql::MailSettingsDelete,
            "delete from ayarlar where cast(id as double precision)=cast(? as double precision)");
        return h;
    }();
    return v;
}

}  // namespace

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
    PQconninfoOption* options =
        text.isEmpty() ? nullptr : PQconninfoParse(text.constData(), &error);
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
        throw StoreError(cause("Bağlantı dosyası yazılamadı: ") + path + QStringLiteral(" (") +
                         syserr::cause(errno) + QLatin1Char(')'));
    bool ok = ::fchmod(fd, 0600) == 0;
    qsizetype done = 0;
    while (ok && done < content.size()) {
        const ssize_t n =
            ::write(fd, content.constData() + done, static_cast<size_t>(content.size() - done));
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

}  // namespace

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
        : conn_(openServer(readServerFile(programFolder())))
    {
        try {
            start(sql, params);
        } catch (...) {
            closeServer(conn_);
            throw;
        }
    }
    ~ServerCursor() override
    {
        PQclear(result_);
        closeServer(conn_);
    }

    int column(const char* name) const override
    {
        for (qsizetype i = 0; i < names_.size(); ++i)
            if (names_[i].compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    }

    bool next(const std::vector<int>& columns, QByteArrayView* cells) override
    {
        if (!result_)
            take();
        if (row_ + 1 >= rows_)
            return false;
        ++row_;
        for (const int c : columns)
            *cells++ =
                PQgetisnull(result_, row_, c)
                    ? QByteArrayView()
                    : QByteArrayView(PQgetvalue(result_, row_, c), PQgetlength(result_, row_, c));
        return true;
    }

private:
    void start(const QString& sql, const QVariantList& params)
    {
        const QByteArray text = serverStatementText(sql);
        for (const QVariant& p : params)
            params_ << (p.typeId() == QMetaType::LongLong ? QByteArray::number(p.toLongLong())
                                                          : p.toString().toUtf8());
        pg_result* r =
            PQprepare(conn_, "", text.constData(), static_cast<int>(params_.size()), nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            throwStatementFailure(conn_, r);
        PQclear(r);
        r = PQdescribePrepared(conn_, "");
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            throwStatementFailure(conn_, r);
        for (int i = 0; i < PQnfields(r); ++i)
            names_ << QByteArray(PQfname(r, i));
        PQclear(r);
        std::vector<const char*> values;
        for (const QByteArray& v : params_)
            values.push_back(v.constData());
        if (PQsendQueryPrepared(conn_, "", static_cast<int>(values.size()), values.data(), nullptr,
                                nullptr, 0) != 1)
            throwStatementFailure(conn_, nullptr);
    }

    void take()
    {
        pg_result* r = PQgetResult(conn_);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            throwStatementFailure(conn_, r);
        result_ = r;
        rows_ = PQntuples(r);
        while ((r = PQgetResult(conn_)))
            PQclear(r);
        // The result is all that is needed from here on.
        closeServer(conn_);
        conn_ = nullptr;
    }

    pg_conn* conn_;
    QList<QByteArray> params_;
    QList<QByteArray> names_;
    pg_result* result_ = nullptr;
    int rows_ = 0;
    int row_ = -1;
};

}  // namespace

std::unique_ptr<Cursor::Backend> serverCursorBackend(const QString& sql, const QVariantList& params)
{
    return std::make_unique<ServerCursor>(sql, params);
}
// For the store's other server code: a failed statement as StoreError.
[[noreturn]] void throwServerFailure(pg_conn* conn, pg_result* result)
{
    throwStatementFailure(conn, result);
}

}  // namespace store
