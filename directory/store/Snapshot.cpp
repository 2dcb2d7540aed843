#include "Snapshot.h"
#include "ConnectionAccess.h"

#include "Store.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace store {

namespace {

// The copy is keyed like the source: the same password, the collation and
// functions registered, through the store's own open.
QString copyConnection(const QString& connectionString, const QString& copyFile)
{
    const ConnectionInfo info = parseConnectionString(connectionString);
    QString text = QStringLiteral("DBQ=") + copyFile;
    if (!info.key.isEmpty())
        text += QStringLiteral(";password='") + info.key + QLatin1Char('\'');
    return text;
}

bool busyCode(int rc)
{
    rc &= 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

}  // namespace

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

    std::unique_ptr<Connection> source;
    try {
        source = std::make_unique<Connection>(connectionString, Connection::OnFiles{});
    } catch (const StoreError& e) {
        // A file that is not a database (or not one under its key) cannot be
        // copied page by page; a locked one can be tried again later.
        const bool busy = e.message().contains(QLatin1String("locked"));
        return fail(busy ? SnapshotResult::Busy : SnapshotResult::NotADatabase, e.message());
    }
    std::unique_ptr<Connection> copy;
    try {
        copy = std::make_unique<Connection>(copyConnection(connectionString, copyFile),
                                            Connection::OnFiles{});
    } catch (const StoreError& e) {
        return fail(SnapshotResult::Failed, e.message());
    }

    // The copy only has to last until it is packed: no waiting for the disk.
    sqlite3_exec(ConnectionAccess::handle(*copy), "PRAGMA synchronous = OFF", nullptr, nullptr,
                 nullptr);

    sqlite3_backup* backup = sqlite3_backup_init(ConnectionAccess::handle(*copy), "main",
                                                 ConnectionAccess::handle(*source), "main");
    if (!backup)
        return fail(SnapshotResult::Failed,
                    QString::fromUtf8(sqlite3_errmsg(ConnectionAccess::handle(*copy))));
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
        return fail(SnapshotResult::Failed,
                    QString::fromUtf8(sqlite3_errmsg(ConnectionAccess::handle(*copy))));
    copy.reset();
    source.reset();
    result.kind = SnapshotResult::Copied;
    return result;
}

}  // namespace store
