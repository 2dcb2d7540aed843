// The server behind a program folder: its connection file.
#include "Server.h"

#include "SystemError.h"

#include "Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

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

}  // namespace store
