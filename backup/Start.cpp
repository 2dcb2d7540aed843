#include "Start.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace backup {

QString commandLine(const QStringList& arguments)
{
    return arguments.join(QLatin1Char(' '));
}

bool hasAccessCode(const QString& line)
{
    return line.contains(kAccessCode);
}

bool isUnattended(const QString& line)
{
    return line.contains(kUnattendedWord);
}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool InstanceLock::acquire(const QString& programFolder)
{
    if (fd_ >= 0)
        return true;
    const QByteArray folder = QFile::encodeName(programFolder);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

namespace {

// True when something listens on the socket.
bool reachable(int family, const sockaddr* address, socklen_t length)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    bool ok = ::connect(fd, address, length) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        ok = ::poll(&p, 1, 3000) == 1 &&
             ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    ::close(fd);
    return ok;
}

bool unixSocketReachable(const QByteArray& path, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const qsizetype offset = abstract ? 1 : 0;
    if (path.size() + offset >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return reachable(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

// An X display as DISPLAY names it: ":0", ":0.0", "unix:0", "host:0".
bool xDisplayReachable(const QByteArray& display)
{
    const qsizetype colon = display.lastIndexOf(':');
    if (colon < 0)
        return false;
    const QByteArray host = display.left(colon);
    QByteArray number = display.mid(colon + 1);
    if (const qsizetype dot = number.indexOf('.'); dot >= 0)
        number.truncate(dot);
    bool ok = false;
    const int n = number.toInt(&ok);
    if (!ok || n < 0)
        return false;
    if (host.isEmpty() || host == "unix" || host.startsWith('/')) {
        const QByteArray socket = "/tmp/.X11-unix/X" + QByteArray::number(n);
        return unixSocketReachable(socket, false) || unixSocketReachable(socket, true);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), QByteArray::number(6000 + n).constData(), &hints, &found) !=
        0)
        return false;
    bool any = false;
    for (addrinfo* a = found; a && !any; a = a->ai_next)
        any = reachable(a->ai_family, a->ai_addr, a->ai_addrlen);
    ::freeaddrinfo(found);
    return any;
}

bool waylandReachable(const QByteArray& display)
{
    QByteArray path = display;
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + display;
    }
    return unixSocketReachable(path, false);
}

void dropQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg) {
        const QByteArray line = text.toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::abort();
    }
}

}  // namespace

void chooseUnattendedPlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    const QByteArray x = qgetenv("DISPLAY");
    if (!x.isEmpty() && !xDisplayReachable(x))
        qunsetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (!wayland.isEmpty() && !waylandReachable(wayland))
        qunsetenv("WAYLAND_DISPLAY");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM",
                qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "offscreen" : "wayland");
    }
}

void silenceQtMessages()
{
    qInstallMessageHandler(dropQtMessage);
}

}  // namespace backup
