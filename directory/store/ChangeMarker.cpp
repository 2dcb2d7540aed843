/*
 * Builds a byte mark of a database file's committed state from its identity, size, modification
 * time and the engine's data_version. Each Db has one kept connection that is used only for
 * reading that version. All calls share the three slots under one mutex. A slot is reopened when
 * the connection string or the file's device and inode change, and it is cleared whenever a mark
 * cannot be made.
 */
#include "ChangeMarker.h"

#include "ConnectionAccess.h"
#include "Server.h"
#include "Store.h"

#include <QFileInfo>

#include <sys/stat.h>

#include <array>
#include <memory>
#include <mutex>

namespace store {

namespace {

// One slot per Db: the open connection plus the string and the file identity it was opened with.
struct Kept {
    QString connection;  // the connection string it was opened with
    dev_t device = 0;
    ino_t inode = 0;
    std::unique_ptr<Connection> handle;
};

std::mutex keptMutex;
std::array<Kept, 3> kept;  // by Db

Kept& keptFor(Db db)
{
    return kept[static_cast<size_t>(db)];
}

// PRAGMA data_version on the kept connection; -1 when it fails.
qint64 dataVersion(Connection& c)
{
    try {
        const std::unique_ptr<backend::Statement> s =
            ConnectionAccess::link(c).prepare(QStringLiteral("PRAGMA data_version"));
        // When no row comes back or the cell is NULL, the result is -1, the same as a failure.
        return s->step() && s->cell(0).data() ? s->cell(0).toByteArray().toLongLong() : -1;
    } catch (const StoreError&) {
        return -1;
    }
}

}  // namespace

std::optional<QByteArray> changeMarker(Db db)
{
    const QString connection = connectionString(db);
    const QString file = parseConnectionString(connection).file;
    std::lock_guard lock(keptMutex);
    Kept& k = keptFor(db);
    // Databases with no file, and those kept on a server, get no mark, and their slot is emptied.
    if (file.isEmpty() || serverBacked(QFileInfo(file).absolutePath())) {
        k = Kept();
        return std::nullopt;
    }
    const QByteArray path = QFile::encodeName(file);
    struct stat before {};
    if (::stat(path.constData(), &before) != 0) {
        k = Kept();
        return std::nullopt;
    }
    // The slot is reopened when it is empty, when the connection string is different, or when the
    // path now names another file.
    if (!k.handle || k.connection != connection || k.device != before.st_dev ||
        k.inode != before.st_ino) {
        k = Kept();
        try {
            k.handle = std::make_unique<Connection>(connection);
        } catch (const StoreError&) {
            // The slot stays empty after a failed open, so the next call tries again.
            return std::nullopt;
        }
        k.connection = connection;
        k.device = before.st_dev;
        k.inode = before.st_ino;
    }
    const qint64 version = dataVersion(*k.handle);
    struct stat after {};
    // The file must still be the one the connection holds open.
    if (version < 0 || ::stat(path.constData(), &after) != 0 || after.st_dev != k.device ||
        after.st_ino != k.inode) {
        k = Kept();
        return std::nullopt;
    }
    QByteArray mark = connection.toUtf8();
    // The mark is the connection string followed by
    // "/device/inode/size/seconds/nanoseconds/version".
    for (const long long n :
         {static_cast<long long>(after.st_dev), static_cast<long long>(after.st_ino),
          static_cast<long long>(after.st_size), static_cast<long long>(after.st_mtim.tv_sec),
          static_cast<long long>(after.st_mtim.tv_nsec), static_cast<long long>(version)})
        mark += '/' + QByteArray::number(n);
    return mark;
}

void forgetChangeMarker(Db db)
{
    std::lock_guard lock(keptMutex);
    keptFor(db) = Kept();
}

}  // namespace store
