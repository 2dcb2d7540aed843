// The database server behind the store (PostgreSQL through libpq): its
// connections, statements, transactions, bulk copy, and the server's
// SQLSTATE as failure causes.
#include "Backend.h"
#include "Catalogue.h"
#include "Schema.h"
#include "Server.h"
#include "Store.h"

#include <QHash>

#include <libpq-fe.h>

#include <utility>

namespace store {

FailureCause causeOfServerState(QByteArrayView state)
{
    if (state.size() != 5)
        return FailureCause::Unknown;
    const auto is = [&](const char* s) { return state == QByteArrayView(s); };
    const auto inClass = [&](const char* c) { return state.startsWith(QByteArrayView(c)); };
    if (inClass("08") || is("57P01") || is("57P02") || is("57P03"))
        return FailureCause::ConnectionLost;
    if (is("42501"))
        return FailureCause::NoRight;
    if (is("55P03"))
        return FailureCause::LockTimeout;
    if (is("57014"))
        return FailureCause::StatementTimeout;
    if (is("25P03"))
        return FailureCause::IdleTimeout;
    if (is("23505"))
        return FailureCause::Duplicate;
    if (inClass("23"))
        return FailureCause::Constraint;
    if (is("40001") || is("40P01"))
        return FailureCause::Conflict;
    if (is("53100"))
        return FailureCause::ServerDiskFull;
    if (is("53200"))
        return FailureCause::ServerOutOfMemory;
    if (is("53300"))
        return FailureCause::TooManyConnections;
    if (is("25006"))
        return FailureCause::ServerReadOnly;
    if (is("42P01") || is("42703"))
        return FailureCause::SchemaMismatch;
    if (inClass("22"))
        return FailureCause::InvalidValue;
    return FailureCause::Unknown;
}

namespace {

struct ResultOwner {
    pg_result* r;
    ~ResultOwner() { PQclear(r); }
};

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

pg_conn* connect(const ServerSettings& settings)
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
    // A server or network that stops answering ends the operation instead
    // of holding the screen or a backup's lock: TCP keepalives and a bound
    // on unacknowledged data find a dead peer within about 30 s; the server
    // ends a statement after 2 minutes, a wait for another desk's lock
    // after 15 s and a transaction left idle after a minute, each with its
    // own Turkish cause (FailureCause).
    byDefault("keepalives", "1");
    byDefault("keepalives_idle", "10");
    byDefault("keepalives_interval", "5");
    byDefault("keepalives_count", "3");
    byDefault("tcp_user_timeout", "30000");
    byDefault("options", "-c statement_timeout=120s -c lock_timeout=15s "
                         "-c idle_in_transaction_session_timeout=60s");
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

const char* stateOf(const pg_result* result)
{
    return result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
}

// Throws the StoreError of a failed statement (the server-unreachable kind
// when the connection broke); clears `result`.
[[noreturn]] void throwStatementFailure(pg_conn* conn, pg_result* result)
{
    const char* state = stateOf(result);
    const FailureCause c =
        state ? causeOfServerState(QByteArrayView(state)) : FailureCause::ConnectionLost;
    if (PQstatus(conn) != CONNECTION_OK || c == FailureCause::ConnectionLost) {
        PQclear(result);
        throw StoreError::serverUnreachable(cause("Sunucuyla bağlantı işlem sırasında koptu."));
    }
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString m = QString::fromUtf8(primary ? primary : PQerrorMessage(conn)).trimmed();
    PQclear(result);
    throw StoreError(m, c);
}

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

// A statement as the server takes it: its server variant where the text
// differs, "$n" for the n-th "?" outside quotes; `count` gets the number
// of "?".
QByteArray serverStatementText(const QString& sql, int* count)
{
    // Converted whole: a character outside the BMP is two UTF-16 units.
    const QByteArray text = serverVariants().value(sql, sql).toUtf8();
    QByteArray out;
    out.reserve(text.size() + 16);
    int n = 0;
    bool quoted = false;
    for (const char ch : text) {
        if (ch == '\'')
            quoted = !quoted;
        if (ch == '?' && !quoted)
            out += '$' + QByteArray::number(++n);
        else
            out += ch;
    }
    *count = n;
    return out;
}

// A statement on the server. Run at once (step), it is one round trip:
// text and values go together and the whole result comes back. Started
// (start), it is prepared and described first, so that its columns are
// known, and sent without waiting; the first step takes the result on
// whichever thread reads it.
class ServerStatement final : public backend::Statement {
public:
    ServerStatement(pg_conn* conn, const QString& sql) : conn_(conn)
    {
        int n = 0;
        text_ = serverStatementText(sql, &n);
        values_.resize(n);
    }
    ~ServerStatement() override
    {
        PQclear(result_);
        // A sent statement whose rows were never taken leaves the connection
        // ready for the next one.
        if (sent_)
            while (pg_result* r = PQgetResult(conn_))
                PQclear(r);
    }

    int parameterCount() const override { return static_cast<int>(values_.size()); }
    void bindText(int index, const QByteArray& utf8) override
    {
        values_[static_cast<size_t>(index)] = utf8;
    }
    void bindInteger(int index, qint64 value) override
    {
        values_[static_cast<size_t>(index)] = QByteArray::number(value);
    }

    void start() override
    {
        pg_result* r = PQprepare(conn_, "", text_.constData(), parameterCount(), nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            throwStatementFailure(conn_, r);
        PQclear(r);
        r = PQdescribePrepared(conn_, "");
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            throwStatementFailure(conn_, r);
        for (int i = 0; i < PQnfields(r); ++i)
            names_ << QByteArray(PQfname(r, i));
        PQclear(r);
        const std::vector<const char*> v = valuePointers();
        if (PQsendQueryPrepared(conn_, "", static_cast<int>(v.size()), v.data(), nullptr, nullptr,
                                0) != 1)
            throwStatementFailure(conn_, nullptr);
        sent_ = true;
    }

    bool step() override
    {
        if (!result_) {
            pg_result* r = sent_ ? take() : run();
            const ExecStatusType s = PQresultStatus(r);
            if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
                throwStatementFailure(conn_, r);
            result_ = r;
            rows_ = PQntuples(r);
            row_ = -1;
        }
        if (row_ + 1 >= rows_) {
            row_ = rows_;
            return false;
        }
        ++row_;
        return true;
    }
    void reset() override
    {
        PQclear(result_);
        result_ = nullptr;
        rows_ = 0;
        row_ = -1;
        for (QByteArray& v : values_)
            v = QByteArray();
    }

    int columnCount() const override
    {
        return result_ ? PQnfields(result_) : static_cast<int>(names_.size());
    }
    QByteArrayView columnName(int index) const override
    {
        return result_ ? QByteArrayView(PQfname(result_, index)) : QByteArrayView(names_[index]);
    }
    QByteArrayView cell(int index) const override
    {
        return PQgetisnull(result_, row_, index)
                   ? QByteArrayView()
                   : QByteArrayView(PQgetvalue(result_, row_, index),
                                    PQgetlength(result_, row_, index));
    }
    void cells(const std::vector<int>& columns, QByteArrayView* out) const override
    {
        for (const int c : columns)
            *out++ = PQgetisnull(result_, row_, c) ? QByteArrayView()
                                                   : QByteArrayView(PQgetvalue(result_, row_, c),
                                                                    PQgetlength(result_, row_, c));
    }
    int changes() const override { return result_ ? QByteArray(PQcmdTuples(result_)).toInt() : 0; }

private:
    std::vector<const char*> valuePointers() const
    {
        std::vector<const char*> v;
        for (const QByteArray& value : values_)
            v.push_back(value.isNull() ? "" : value.constData());
        return v;
    }
    pg_result* run()
    {
        const std::vector<const char*> v = valuePointers();
        return PQexecParams(conn_, text_.constData(), static_cast<int>(v.size()), nullptr, v.data(),
                            nullptr, nullptr, 0);
    }
    pg_result* take()
    {
        pg_result* r = PQgetResult(conn_);
        while (pg_result* more = PQgetResult(conn_))
            PQclear(more);
        sent_ = false;
        return r;
    }

    pg_conn* conn_;
    QByteArray text_;
    std::vector<QByteArray> values_;
    QList<QByteArray> names_;
    bool sent_ = false;
    pg_result* result_ = nullptr;
    int rows_ = 0;
    int row_ = -1;
};

class ServerConnection final : public backend::Connection {
public:
    explicit ServerConnection(pg_conn* conn) : conn_(conn) {}
    ~ServerConnection() override { PQfinish(conn_); }

    std::unique_ptr<backend::Statement> prepare(const QString& sql) override
    {
        return std::make_unique<ServerStatement>(conn_, sql);
    }
    void begin(backend::TransactionKind kind) override
    {
        // The server takes its write locks row by row.
        run(kind == backend::TransactionKind::Write
                ? "begin"
                : "begin isolation level repeatable read read only");
    }
    void commit() override { run("commit"); }
    void rollback() noexcept override { PQclear(PQexec(conn_, "rollback")); }

    QByteArray copyOut(const QString& select) override
    {
        start(QStringLiteral("copy (%1) to stdout").arg(select), PGRES_COPY_OUT);
        QByteArray out;
        char* buffer = nullptr;
        int n;
        while ((n = PQgetCopyData(conn_, &buffer, 0)) > 0) {
            out.append(buffer, n);
            PQfreemem(buffer);
        }
        if (n == -2)
            throwStatementFailure(conn_, nullptr);
        finish();
        return out;
    }
    void copyIn(const QString& table, const QStringList& columns, const QByteArray& lines) override
    {
        start(QStringLiteral("copy %1(%2) from stdin").arg(table, columns.join(QLatin1Char(','))),
              PGRES_COPY_IN);
        if (!lines.isEmpty() &&
            PQputCopyData(conn_, lines.constData(), static_cast<int>(lines.size())) != 1)
            throwStatementFailure(conn_, nullptr);
        if (PQputCopyEnd(conn_, nullptr) != 1)
            throwStatementFailure(conn_, nullptr);
        finish();
    }
    // The key counter goes past the highest key, and never back: a key it
    // gave once (to a record that a load or restore then took away) is not
    // given again, so that a desk still listing the old record cannot reach
    // a new one by its key. The planner learns the table's new size, so
    // that the lists are read through the category index at once rather
    // than sorted.
    void afterBulkLoad(const schema::Table& t) override
    {
        if (t.hasKey()) {
            const std::unique_ptr<backend::Statement> name =
                prepare(QStringLiteral("select pg_get_serial_sequence(?, ?)"));
            name->bindText(0, serverName(t.name).toUtf8());
            name->bindText(1, QByteArray(t.key));
            name->step();
            const QString sequence = QString::fromUtf8(name->cell(0));
            run(QStringLiteral("select setval('%1', greatest(coalesce((select max(%2) from %3), 0) "
                               "+ 1, (select case when is_called then last_value + 1 else "
                               "last_value end from %1)), false)")
                    .arg(sequence, QString::fromLatin1(t.key), serverName(t.name)));
        }
        run(QStringLiteral("analyze ") + serverName(t.name));
    }

    // One lock number for all desks' schema work.
    void lockForBulkWork(const std::vector<const schema::Table*>& tables) override
    {
        run(QStringLiteral("select pg_advisory_xact_lock(4710265839)"));
        for (const schema::Table* t : tables)
            run(QStringLiteral("lock table %1 in exclusive mode").arg(serverName(t->name)));
    }

    void createTable(const schema::Table& t) override
    {
        if (!collationMade_) {
            const std::unique_ptr<backend::Statement> s =
                prepare(QStringLiteral("select count(*) from pg_collation where collname = ? "
                                       "and collnamespace = current_schema()::regnamespace"));
            s->bindText(0, kCollation);
            if (s->step() && s->cell(0) == QByteArrayView("0"))
                run(QStringLiteral("create collation %1 (provider = icu, locale = 'tr-TR')")
                        .arg(QLatin1String(kCollation)));
            collationMade_ = true;
        }
        QStringList columns;
        if (t.hasKey())
            columns << QString::fromLatin1(t.key) +
                           QStringLiteral(" integer generated by default as identity primary key");
        for (const schema::Column& c : t.columns)
            columns << definition(c);
        const QString name = serverName(t.name);
        run(QStringLiteral("create table %1 (%2)").arg(name, columns.join(QStringLiteral(", "))));
        if (t.categoryIndex)
            run(QStringLiteral("create index %1_kategori on %1(kategori, %2)")
                    .arg(name, QString::fromLatin1(t.key)));
    }

    QStringList columnsOf(const schema::Table& t) override
    {
        const std::unique_ptr<backend::Statement> s = prepare(QStringLiteral(
            "select column_name from information_schema.columns where table_schema = "
            "current_schema() and table_name = ? order by ordinal_position"));
        s->bindText(0, serverName(t.name).toUtf8());
        QStringList have;
        while (s->step())
            have << QString::fromUtf8(s->cell(0));
        return have;
    }

    void addColumn(const schema::Table& t, const schema::Column& c) override
    {
        run(QStringLiteral("alter table %1 add column %2").arg(serverName(t.name), definition(c)));
    }

    std::optional<QStringList>
    schemaDifferences(const std::vector<const schema::Table*>& tables) override
    {
        ResultOwner r{PQexec(
            conn_, "select table_name, column_name, coalesce(collation_name, ''), "
                   "coalesce(is_identity, 'NO') from information_schema.columns "
                   "where table_schema = current_schema() order by table_name, ordinal_position")};
        if (PQresultStatus(r.r) != PGRES_TUPLES_OK)
            throwStatementFailure(conn_, std::exchange(r.r, nullptr));
        QHash<QString, const schema::Table*> wanted;
        for (const schema::Table* t : tables)
            wanted.insert(serverName(t->name), t);
        QHash<QString, QStringList> found;
        QStringList wrong;
        for (int i = 0; i < PQntuples(r.r); ++i) {
            const QString table = QString::fromUtf8(PQgetvalue(r.r, i, 0));
            const QString column = QString::fromUtf8(PQgetvalue(r.r, i, 1));
            const schema::Table* t = wanted.value(table);
            if (!t)
                continue;
            found[table] << column;
            const bool turkish = QByteArrayView(PQgetvalue(r.r, i, 2)) == kCollation;
            bool wantsTurkish = false;
            for (const schema::Column& c : t->columns)
                wantsTurkish = wantsTurkish || (c.turkish && column == serverName(c.name));
            if (wantsTurkish && !turkish)
                wrong << QStringLiteral("%1.%2 Türkçe sıralanmıyor").arg(table, column);
            if (t->hasKey() && column == serverName(t->key) &&
                QByteArrayView(PQgetvalue(r.r, i, 3)) != "YES")
                wrong << QStringLiteral("%1.%2 sunucunun verdiği bir anahtar değil")
                             .arg(table, column);
        }
        if (found.isEmpty())
            return std::nullopt;
        for (const schema::Table* t : tables) {
            QStringList expected;
            for (const QString& c : t->columnNames())
                expected << c.toLower();
            const QString name = serverName(t->name);
            const QStringList have = found.value(name);
            if (have.isEmpty())
                wrong << QStringLiteral("%1 tablosu yok").arg(name);
            else if (have != expected)
                wrong << QStringLiteral("%1 tablosunun sütunları farklı").arg(name);
        }
        return wrong;
    }

    // The server keeps its own pages sound; every table is read instead.
    QStringList integrityFindings(int) override { return {}; }

private:
    static QString definition(const schema::Column& c)
    {
        if (c.counter)
            return QString::fromLatin1(c.name) + QStringLiteral(" integer not null default 0");
        return QString::fromLatin1(c.name) + QStringLiteral(" text not null default ''") +
               (c.turkish ? QStringLiteral(" collate ") + QLatin1String(kCollation) : QString());
    }

    // The name the server keeps: it folds unquoted names to small letters.
    static QString serverName(const char* name) { return QString::fromLatin1(name).toLower(); }

    void run(const QString& sql)
    {
        pg_result* r = PQexec(conn_, sql.toUtf8().constData());
        const ExecStatusType s = PQresultStatus(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
            throwStatementFailure(conn_, r);
        PQclear(r);
    }
    // Starts a COPY statement, which answers with the given state.
    void start(const QString& sql, ExecStatusType expected)
    {
        pg_result* r = PQexec(conn_, sql.toUtf8().constData());
        if (PQresultStatus(r) != expected)
            throwStatementFailure(conn_, r);
        PQclear(r);
    }
    // Reads the outcome of a COPY whose data has been sent or read.
    void finish()
    {
        pg_result* r = PQgetResult(conn_);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            throwStatementFailure(conn_, r);
        PQclear(r);
        while ((r = PQgetResult(conn_)))
            PQclear(r);
    }

    static constexpr const char* kCollation = "turkce";
    pg_conn* conn_;
    bool collationMade_ = false;
};

}  // namespace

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

std::unique_ptr<backend::Connection> backend::openServer(const ServerSettings& settings)
{
    return std::make_unique<ServerConnection>(connect(settings));
}

}  // namespace store
