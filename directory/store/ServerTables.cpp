// The set-up tool's and the backup's work on the server's tables: the
// schema, the move from a folder's files, the dump and its load.
#include "Server.h"

#include "RecordSchema.h"
#include "Store.h"

#include <QFile>
#include <QHash>

#include <libpq-fe.h>

namespace store {

namespace {

QString cause(const char* text)
{
    return QString::fromUtf8(text);
}

struct ResultOwner {
    pg_result* r;
    ~ResultOwner() { PQclear(r); }
};

// The tables of the three databases as the server keeps them (names folded
// to small letters, as the server folds the unquoted names of the
// statements), each with its key column, if any, first.
struct Table {
    const char* name;
    const char* key;             // assigned by the server on insert; empty: none
    QList<const char*> columns;  // every column, in order
};

// A record table: its key, then the columns of the record schema.
QList<const char*> recordColumns()
{
    QList<const char*> c{kKeyColumn};
    for (const char* column : kColumns)
        c << column;
    return c;
}

const QList<Table>& tables()
{
    static const QList<Table> t = {
        {"kayitlar", kKeyColumn, recordColumns()},
        {"kisiler", kKeyColumn, recordColumns()},
        {"kategori", "kodu", {"kodu", "kategori"}},
        {"kkategori", "kodu", {"kodu", "kategori"}},
        {"parola", "", {"parola"}},
        {"gruplar", "", {"grupadi"}},
        {"mailler", "", {"grupadi", "mail"}},
        {"ayarlar",
         "id",
         {"id", "infmailsunucu", "infmailkullaniciadi", "infmailsifre", "infmailyollayanadi"}},
    };
    return t;
}

// The columns ordered by the Turkish alphabet.
bool turkishOrdered(const QByteArray& table, const QByteArray& column)
{
    return (column == "kategori" && table != "parola") ||
           (table == "ayarlar" && column == "infmailkullaniciadi");
}

constexpr const char* kCollation = "turkce";

class ServerConn {
public:
    explicit ServerConn(const ServerSettings& s) : conn_(openServer(s)) {}
    ~ServerConn() { closeServer(conn_); }
    pg_conn* get() const { return conn_; }
    int exec(const QString& sql, const QStringList& params = {})
    {
        return serverExecute(conn_, sql, params);
    }
    // The first column of the first row, as text.
    QString value(const QString& sql, const QStringList& params = {})
    {
        ResultOwner r{serverQuery(conn_, sql, params)};
        return PQntuples(r.r) > 0 ? QString::fromUtf8(PQgetvalue(r.r, 0, 0)) : QString();
    }

private:
    pg_conn* conn_;
};

// Rolls back unless committed.
class Transaction {
public:
    Transaction(ServerConn& c, const char* begin = "begin") : c_(c)
    {
        c_.exec(QString::fromUtf8(begin));
    }
    ~Transaction()
    {
        if (!done_)
            PQclear(PQexec(c_.get(), "rollback"));
    }
    void commit()
    {
        c_.exec(QStringLiteral("commit"));
        done_ = true;
    }

private:
    ServerConn& c_;
    bool done_ = false;
};

// One value in the server's COPY text format.
void appendCopyValue(QByteArray& line, const QString& value)
{
    for (const char c : value.toUtf8()) {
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
        throwServerFailure(c.get(), r);
    PQclear(r);
}

// Reads the outcome of a COPY whose data has been sent or read.
void finishCopy(ServerConn& c)
{
    pg_result* r = PQgetResult(c.get());
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        throwServerFailure(c.get(), r);
    PQclear(r);
    while ((r = PQgetResult(c.get())))
        PQclear(r);
}

// Sends COPY lines (each ending in "\n") into a table.
void copyIn(ServerConn& c, const Table& t, const QByteArray& lines)
{
    const QString sql =
        QStringLiteral("copy %1(%2) from stdin").arg(QString::fromLatin1(t.name), columnList(t));
    startCopy(c, sql, PGRES_COPY_IN);
    if (!lines.isEmpty() &&
        PQputCopyData(c.get(), lines.constData(), static_cast<int>(lines.size())) != 1)
        throwServerFailure(c.get(), nullptr);
    if (PQputCopyEnd(c.get(), nullptr) != 1)
        throwServerFailure(c.get(), nullptr);
    finishCopy(c);
}

// Every row of a table in COPY text format, in key order.
QByteArray copyOut(ServerConn& c, const Table& t)
{
    QString select =
        QStringLiteral("select %1 from %2").arg(columnList(t), QString::fromLatin1(t.name));
    select +=
        QStringLiteral(" order by ") + QString::fromLatin1(*t.key ? t.key : t.columns.first());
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
        throwServerFailure(c.get(), nullptr);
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
void lockSchemaWork(ServerConn& c)
{
    c.exec(QStringLiteral("select pg_advisory_xact_lock(4710265839)"));
}

}  // namespace

SchemaResult ensureServerSchema(const ServerSettings& settings)
{
    ServerConn c(settings);
    Transaction tx(c);
    lockSchemaWork(c);
    QHash<QByteArray, QList<QByteArray>> found;
    {
        ResultOwner r{serverQuery(
            c.get(),
            QStringLiteral(
                "select table_name, column_name, coalesce(collation_name, ''), "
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
                wrong << QStringLiteral("%1.%2 Türkçe sıralanmıyor")
                             .arg(QString::fromLatin1(table), QString::fromLatin1(column));
            for (const Table& t : tables())
                if (table == t.name && column == t.key &&
                    QByteArray(PQgetvalue(r.r, i, 3)) != "YES")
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
                    wrong << QStringLiteral("%1 tablosunun sütunları farklı")
                                 .arg(QString::fromLatin1(t.name));
            }
            if (!wrong.isEmpty())
                throw StoreError(cause("Sunucudaki tablolar VELMORA'nın tablolarıyla uyuşmuyor: ") +
                                 wrong.join(QStringLiteral("; ")) + QLatin1Char('.'));
            tx.commit();
            return SchemaResult::Accepted;
        }
    }
    const QString text = QStringLiteral(" text not null default ''");
    const QString turkish =
        QStringLiteral(" text not null default '' collate ") + QString::fromLatin1(kCollation);
    const QString key = QStringLiteral(" integer generated by default as identity primary key");
    QString record;
    for (const char* col : tables().first().columns) {
        const QByteArray name(col);
        if (name == "kodu")
            continue;
        record += QStringLiteral(", ") + QString::fromLatin1(name) +
                  (name == "kategori" ? turkish : text);
    }
    if (c.value(QStringLiteral("select count(*) from pg_collation where collname = 'turkce' "
                               "and collnamespace = current_schema()::regnamespace")) ==
        QLatin1String("0"))
        c.exec(QStringLiteral("create collation turkce (provider = icu, locale = 'tr-TR')"));
    const QStringList ddl = {
        QStringLiteral("create table kayitlar (kodu") + key + record + QLatin1Char(')'),
        QStringLiteral("create table kisiler (kodu") + key + record + QLatin1Char(')'),
        QStringLiteral("create table kategori (kodu") + key + QStringLiteral(", kategori") +
            turkish + QLatin1Char(')'),
        QStringLiteral("create table kkategori (kodu") + key + QStringLiteral(", kategori") +
            turkish + QLatin1Char(')'),
        QStringLiteral("create index kayitlar_kategori on kayitlar(kategori, kodu)"),
        QStringLiteral("create index kisiler_kategori on kisiler(kategori, kodu)"),
        QStringLiteral("create table parola (parola") + text + QLatin1Char(')'),
        QStringLiteral("insert into parola(parola) values('750913')"),
        QStringLiteral("create table gruplar (grupadi") + text + QLatin1Char(')'),
        QStringLiteral("create table mailler (grupadi") + text + QStringLiteral(", mail") + text +
            QLatin1Char(')'),
        QStringLiteral("create table ayarlar (id") + key + QStringLiteral(", infMailSunucu") +
            text + QStringLiteral(", infMailKullaniciAdi") + turkish +
            QStringLiteral(", infMailSifre") + text + QStringLiteral(", infMailYollayanadi") +
            text + QLatin1Char(')'),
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
        QString select =
            QStringLiteral("select %1 from %2").arg(columnList(t), QString::fromLatin1(t.name));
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
        const Db db = (name == "gruplar" || name == "mailler" || name == "ayarlar")
                          ? Db::Meltrabulten
                          : Db::Firmalar;
        read(db, t);
    }

    ServerConn c(settings);
    Transaction tx(c);
    lockSchemaWork(c);
    for (const Table& t : tables()) {
        if (QByteArray(t.name) == "parola")
            continue;
        c.exec(QStringLiteral("lock table %1 in exclusive mode").arg(QString::fromLatin1(t.name)));
        if (c.value(QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(t.name))) !=
            QLatin1String("0"))
            throw StoreError(cause("Sunucuda zaten kayıt var (") + QString::fromLatin1(t.name) +
                             cause(" tablosu); taşıma yapılmadı."));
    }
    for (const Table& t : tables())
        if (QByteArray(t.name) != "parola")
            copyIn(c, t, lines.value(t.name));
    if (c.exec(QStringLiteral("update parola set parola =?"), {password}) == 0)
        c.exec(QStringLiteral("insert into parola(parola) values(?)"), {password});
    afterBulkLoad(c);
    tx.commit();
    return {counts.value("kayitlar"),  counts.value("kisiler"), counts.value("kategori"),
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
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(out) != out.size() ||
        !f.flush()) {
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
        const qsizetype end =
            data.mid(eol + 1, 3) == "\\.\n" ? eol + 1 : data.indexOf("\n\\.\n", eol);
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
        c.exec(QStringLiteral("lock table %1 in access exclusive mode")
                   .arg(QString::fromLatin1(t.name)));
    for (const Table& t : tables()) {
        c.exec(QStringLiteral("delete from %1").arg(QString::fromLatin1(t.name)));
        copyIn(c, t, sections.value(t.name));
    }
    afterBulkLoad(c);
    tx.commit();
}

}  // namespace store
