// The set-up tool's and the backup's work on the server's tables: the
// schema, the move from a folder's files, the dump and its load, all made
// from the one schema (Schema.h) through the backend interface.
#include "Server.h"

#include "Backend.h"
#include "Schema.h"
#include "ServerSearch.h"
#include "Store.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace store {

namespace {

QString cause(const char* text)
{
    return QString::fromUtf8(text);
}

// The tables of the directory's records (all but the one-row tables, which
// every database holds from its start).
std::vector<const schema::Table*> recordTables()
{
    std::vector<const schema::Table*> out;
    for (const schema::Table& t : schema::tables())
        if (!t.firstRow)
            out.push_back(&t);
    return out;
}

// Every row of a table, in key order; a table without a key in its first
// column's order, or as stored.
enum class Keyless { ByFirstColumn, AsStored };
QString selectAll(const schema::Table& t, Keyless keyless)
{
    QString sql =
        QStringLiteral("select %1 from %2").arg(t.columnNames().join(QLatin1Char(',')), t.qname());
    if (t.hasKey())
        sql += QStringLiteral(" order by ") + QString::fromLatin1(t.key);
    else if (keyless == Keyless::ByFirstColumn)
        sql += QStringLiteral(" order by ") + QString::fromLatin1(t.columns.front().name);
    return sql;
}

// The name of a table's section in the dump: as the server keeps it.
QByteArray sectionName(const schema::Table& t)
{
    return QByteArray(t.name).toLower();
}

}  // namespace

SchemaResult ensureServerSchema(const ServerSettings& settings)
{
    const std::unique_ptr<backend::Connection> c = backend::openServer(settings);
    // Tables made before the change counter get it first.
    backend::addMissingColumns(*c);
    backend::Transaction tx(*c, backend::TransactionKind::Write);
    c->lockForBulkWork({});
    const std::optional<QStringList> wrong = c->schemaDifferences(schema::allTables());
    if (wrong && !wrong->isEmpty())
        throw StoreError(cause("Sunucudaki tablolar VELMORA'nın tablolarıyla uyuşmuyor: ") +
                         wrong->join(QStringLiteral("; ")) + QLatin1Char('.'));
    if (!wrong)
        backend::createTables(*c, schema::allTables());
    // The list search's folded tables: made beside tables of any earlier
    // version, and renewed on every run.
    installServerSearch(*c);
    tx.commit();
    return wrong ? SchemaResult::Accepted : SchemaResult::Created;
}

MoveCounts moveFilesToServer(const QString& folder)
{
    const ServerSettings settings = readServerFile(folder);
    // Everything is read from the files first, so that the server's
    // transaction stays short.
    QHash<QByteArray, QByteArray> lines;
    QHash<QByteArray, int> counts;
    for (const Db db : {Db::Firmalar, Db::Parola, Db::Meltrabulten}) {
        const std::unique_ptr<backend::Connection> files =
            backend::openFile(parseConnectionString(connectionString(db, folder)));
        backend::addMissingColumns(*files);
        for (const schema::Table* t : schema::tablesOf(db)) {
            const QByteArray rows = files->copyOut(selectAll(*t, Keyless::AsStored));
            if (t->firstRow && rows.isEmpty())
                throw StoreError(cause("Dosyalarda kayıtlı şifre yok; taşıma yapılmadı."));
            // A one-row table keeps its first row only.
            lines.insert(t->name, t->firstRow ? rows.left(rows.indexOf('\n') + 1) : rows);
            counts.insert(t->name, static_cast<int>(rows.count('\n')));
        }
    }

    const std::unique_ptr<backend::Connection> c = backend::openServer(settings);
    backend::Transaction tx(*c, backend::TransactionKind::Write);
    c->lockForBulkWork(recordTables());
    for (const schema::Table* t : recordTables()) {
        const std::unique_ptr<backend::Statement> n =
            c->prepare(QStringLiteral("select count(*) from %1").arg(t->qname()));
        if (n->step() && n->cell(0) != QByteArrayView("0"))
            throw StoreError(cause("Sunucuda zaten kayıt var (") + t->qname().toLower() +
                             cause(" tablosu); taşıma yapılmadı."));
    }
    for (const schema::Table& t : schema::tables()) {
        // The one-row tables' row is replaced by the files' row.
        if (t.firstRow)
            c->prepare(QStringLiteral("delete from %1").arg(t.qname()))->step();
        c->copyIn(t.qname(), t.columnNames(), lines.value(t.name));
        c->afterBulkLoad(t);
    }
    tx.commit();
    QFile moved(QDir(folder).filePath(QString::fromLatin1(kMovedFileName)));
    if (!moved.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        moved.write(settings.describe().toUtf8() + '\n') < 0 || !moved.flush())
        throw StoreError(cause("Kayıtlar sunucuya taşındı, ama dosyalar taşındı diye "
                               "işaretlenemedi: ") +
                         moved.fileName());
    return {counts.value("KAYITLAR"),  counts.value("KISILER"), counts.value("KATEGORI"),
            counts.value("KKATEGORI"), counts.value("gruplar"), counts.value("mailler"),
            counts.value("ayarlar")};
}

namespace {
// A dump of the second form carries the records' change counters; one of
// the first form, written before them, is loaded with every counter at 0.
constexpr const char* kDumpHeader = "VELMORA SUNUCU DOKUMU 2";
constexpr const char* kDumpHeaderWithoutCounters = "VELMORA SUNUCU DOKUMU 1";

QStringList columnsWithoutCounters(const schema::Table& t)
{
    QStringList names;
    if (t.hasKey())
        names << QString::fromLatin1(t.key);
    for (const schema::Column& c : t.columns)
        if (!c.counter)
            names << QString::fromLatin1(c.name);
    return names;
}
}  // namespace

void writeServerDump(const QString& folder, const QString& dumpFile)
{
    const std::unique_ptr<backend::Connection> c = backend::openServer(readServerFile(folder));
    QByteArray out = QByteArray(kDumpHeader) + '\n';
    {
        backend::Transaction tx(*c, backend::TransactionKind::Snapshot);
        for (const schema::Table& t : schema::tables()) {
            out += "TABLO " + sectionName(t) + '\n';
            out += c->copyOut(selectAll(t, Keyless::ByFirstColumn));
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
    const bool counters = data.startsWith(header);
    qsizetype at = header.size();
    bool ok = counters || data.startsWith(QByteArray(kDumpHeaderWithoutCounters) + '\n');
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
    for (const schema::Table& t : schema::tables())
        ok = ok && sections.contains(sectionName(t));
    if (!ok)
        throw StoreError(cause("Sunucu dökümü bozuk: ") + dumpFile);

    const std::unique_ptr<backend::Connection> c = backend::openServer(readServerFile(folder));
    backend::Transaction tx(*c, backend::TransactionKind::Write);
    c->lockForBulkWork(schema::allTables());
    for (const schema::Table& t : schema::tables()) {
        c->prepare(QStringLiteral("delete from %1").arg(t.qname()))->step();
        c->copyIn(t.qname(), counters ? t.columnNames() : columnsWithoutCounters(t),
                  sections.value(sectionName(t)));
        c->afterBulkLoad(t);
    }
    tx.commit();
}

}  // namespace store
