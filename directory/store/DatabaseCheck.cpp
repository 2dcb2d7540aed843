#include "store/DatabaseCheck.h"

#include "store/Server.h"
#include "store/Store.h"

#include <QDir>
#include <QFileInfo>

namespace store {

namespace {

constexpr Db kDatabases[] = {Db::Firmalar, Db::Parola,
                                    Db::Meltrabulten};

// The engine's report is one row "ok", or one row per problem found; a few
// rows say enough.
constexpr int kReportRows = 5;

// The tables that make a file opening under the key the program's own
// database, in kDatabases' order.
const QStringList kRequiredTables[] = {
    {QStringLiteral("kayitlar"), QStringLiteral("kisiler"), QStringLiteral("kategori"),
     QStringLiteral("kkategori")},
    {QStringLiteral("parola")},
    {QStringLiteral("gruplar"), QStringLiteral("mailler"), QStringLiteral("ayarlar")}};

// The required tables that `connection` lacks.
QStringList missingTables(Connection& connection, const QStringList& required)
{
    QStringList present;
    RecordSet rows(connection, QStringLiteral("select name from sqlite_master where type='table'"));
    for (; !rows.eof(); rows.moveNext())
        present << rows.field(0);
    QStringList missing;
    for (const QString& table : required)
        if (!present.contains(table, Qt::CaseInsensitive))
            missing << table;
    return missing;
}

}  // namespace

QStringList databaseFileNames()
{
    QStringList names;
    for (Db db : kDatabases)
        names << QFileInfo(
                     parseConnectionString(connectionString(db, QStringLiteral("/")))
                         .file)
                     .fileName();
    return names;
}

QString databaseConnection(const QString& name, const QString& folder)
{
    for (Db db : kDatabases) {
        const QString text = connectionString(db, folder);
        if (QFileInfo(parseConnectionString(text).file).fileName() == name)
            return text;
    }
    return QStringLiteral("DBQ=") + QDir(folder).filePath(name);
}

QList<DatabaseVerdict> checkDatabases(const QString& folder, bool skipMissing)
{
    QList<DatabaseVerdict> out;
    const QStringList names = databaseFileNames();
    for (qsizetype index = 0; index < names.size(); ++index) {
        const QString& name = names[index];
        DatabaseVerdict v;
        v.name = name;
        v.path = QDir(folder).filePath(name);
        if (!QFileInfo(v.path).isFile()) {
            if (!skipMissing) {
                v.kind = DatabaseVerdict::Missing;
                out << v;
            }
            continue;
        }
        try {
            Connection connection(databaseConnection(name, folder),
                                         Connection::OnFiles{});
            QStringList rows;
            RecordSet report(connection, QStringLiteral("PRAGMA integrity_check"));
            for (; !report.eof() && rows.size() < kReportRows; report.moveNext())
                rows << report.field(0).simplified();
            if (rows == QStringList{QStringLiteral("ok")}) {
                // Sound, but only the program's own when its tables are there.
                const QStringList missing = missingTables(connection, kRequiredTables[index]);
                v.kind = missing.isEmpty() ? DatabaseVerdict::Sound : DatabaseVerdict::Unopenable;
                if (!missing.isEmpty())
                    v.detail = QStringLiteral("PROGRAMIN TABLOLARI YOK: ") +
                               missing.join(QStringLiteral(", "));
            } else {
                v.kind = DatabaseVerdict::Damaged;
                v.detail = rows.join(QStringLiteral("; "));
            }
        } catch (const StoreError& e) {
            // A file too damaged to be read at all ends the check with the
            // engine's text instead of a report.
            const QString text = e.message().simplified();
            v.kind =
                text.contains(QLatin1String("malformed")) || text.contains(QLatin1String("corrupt"))
                    ? DatabaseVerdict::Damaged
                    : DatabaseVerdict::Unopenable;
            v.detail = text;
        }
        out << v;
    }
    return out;
}

DatabaseVerdict checkServer(const QString& folder)
{
    DatabaseVerdict v;
    v.kind = DatabaseVerdict::Unopenable;
    try {
        v.name = QStringLiteral("SUNUCU ") + readServerFile(folder).describe();
        Connection connection(connectionString(Db::Firmalar, folder));
        for (const char* table : {"kayitlar", "kisiler", "kategori", "kkategori", "parola",
                                  "gruplar", "mailler", "ayarlar"}) {
            RecordSet rows(connection,
                                  QStringLiteral("select count(*) from ") + QLatin1String(table));
            if (rows.eof())
                throw StoreError(QLatin1String(table));
        }
        v.kind = DatabaseVerdict::Sound;
    } catch (const StoreError& e) {
        if (v.name.isEmpty())
            v.name = QStringLiteral("SUNUCU");
        v.detail = e.message().simplified();
    }
    return v;
}

QString verdictLine(const DatabaseVerdict& v)
{
    switch (v.kind) {
    case DatabaseVerdict::Sound:
        return v.name + QStringLiteral(": SAĞLAM");
    case DatabaseVerdict::Damaged:
        return v.name + QStringLiteral(": BOZUK (") + v.detail + QLatin1Char(')');
    case DatabaseVerdict::Unopenable:
        return v.name + QStringLiteral(": AÇILAMADI (") + v.detail + QLatin1Char(')');
    case DatabaseVerdict::Missing:
        return v.name + QStringLiteral(": BULUNAMADI");
    }
    return v.name;
}

}  // namespace store
