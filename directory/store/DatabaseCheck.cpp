/*
 * Checks a program folder's database files and the server behind a server-backed folder, giving
 * one verdict per database. Each file name comes from building the store's connection string under
 * "/" and keeping the file name of its parsed path. Each file present is opened and run through
 * the engine's integrity check, and its tables are compared with the directory's schema only when
 * that check finds nothing. verdictLine turns any verdict into one line.
 */
#include "DatabaseCheck.h"

#include "ConnectionAccess.h"
#include "Schema.h"
#include "Server.h"
#include "Store.h"

#include <QDir>
#include <QFileInfo>

namespace store {

namespace {

// This order is the order in which databaseFileNames and checkDatabases report.
constexpr Db kDatabases[] = {Db::Firmalar, Db::Parola, Db::Meltrabulten};

// The engine's report is one row "ok", or one row per problem found; a few
// rows say enough.
constexpr int kReportRows = 5;

// An unknown name falls back to Firmalar; checkDatabases passes only names from databaseFileNames.
Db databaseOf(const QString& name)
{
    for (Db db : kDatabases)
        if (QFileInfo(parseConnectionString(connectionString(db, QStringLiteral("/"))).file)
                .fileName() == name)
            return db;
    return Db::Firmalar;
}

// Where the tables differ from the directory's: one text per difference.
QStringList schemaFindings(backend::Connection& link,
                           const std::vector<const schema::Table*>& tables)
{
    // No value means none of the directory's tables exist, which becomes one finding.
    const std::optional<QStringList> differences = link.schemaDifferences(tables);
    if (!differences)
        return {QStringLiteral("VELMORA tablosu yok")};
    return *differences;
}

}  // namespace

QStringList databaseFileNames()
{
    QStringList names;
    for (Db db : kDatabases)
        names << QFileInfo(parseConnectionString(connectionString(db, QStringLiteral("/"))).file)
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
    // An unknown name gets a bare DBQ string: "x.db" in "/a" gives "DBQ=/a/x.db".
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
        // A path that is missing, or that is not a regular file, counts as Missing unless
        // skipMissing is set.
        if (!QFileInfo(v.path).isFile()) {
            if (!skipMissing) {
                v.kind = DatabaseVerdict::Missing;
                out << v;
            }
            continue;
        }
        try {
            Connection connection(databaseConnection(name, folder), Connection::OnFiles{});
            backend::Connection& link = ConnectionAccess::link(connection);
            // At most kReportRows findings; an empty list means the integrity check passed.
            QStringList findings = link.integrityFindings(kReportRows);
            bool programsOwn = true;
            // Schema differences replace the findings only when the integrity check was clean, so
            // a damaged file reports its integrity findings.
            if (findings.isEmpty()) {
                const std::optional<QStringList> differences =
                    link.schemaDifferences(schema::tablesOf(databaseOf(name)));
                // With no value, the file holds none of the program's tables.
                programsOwn = differences.has_value();
                if (differences)
                    findings = *differences;
            }
            if (!programsOwn) {
                // A file that opens under the key but holds none of the
                // program's tables is another program's database.
                v.kind = DatabaseVerdict::Unopenable;
                v.detail = QStringLiteral("PROGRAMIN TABLOLARI YOK.");
            } else if (findings.isEmpty()) {
                v.kind = DatabaseVerdict::Sound;
            } else {
                v.kind = DatabaseVerdict::Damaged;
                v.detail = findings.join(QStringLiteral("; "));
            }
        } catch (const StoreError& e) {
            // A file too damaged to be read at all ends the check with the
            // engine's text instead of a report.
            v.kind = e.cause() == FailureCause::Corrupt ? DatabaseVerdict::Damaged
                                                        : DatabaseVerdict::Unopenable;
            v.detail = e.message().simplified();
        }
        out << v;
    }
    return out;
}

DatabaseVerdict checkServer(const QString& folder)
{
    DatabaseVerdict v;
    // The verdict starts as Unopenable, so any throw leaves it at that.
    v.kind = DatabaseVerdict::Unopenable;
    try {
        // The name is set before connecting so a failure still names the server; when the server
        // file itself cannot be read, it stays empty and later becomes plain "SUNUCU".
        v.name = QStringLiteral("SUNUCU ") + readServerFile(folder).describe();
        Connection connection(connectionString(Db::Firmalar, folder));
        for (const schema::Table& table : schema::tables()) {
            // count(*) should give one row, so an empty result is thrown as a failure that names
            // the table.
            RecordSet rows(connection, QStringLiteral("select count(*) from ") + table.qname());
            if (rows.eof())
                throw StoreError(table.qname());
        }
        const QStringList findings =
            schemaFindings(ConnectionAccess::link(connection), schema::allTables());
        if (!findings.isEmpty()) {
            v.kind = DatabaseVerdict::Damaged;
            v.detail = findings.join(QStringLiteral("; "));
            return v;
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
    // Reached only for a value outside the four kinds.
    return v.name;
}

}  // namespace store
