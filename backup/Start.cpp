/*
 * Implements the start of a run. It checks the command line and keeps a per-folder flock through a
 * held descriptor. Before Qt picks its platform, it probes whether the X or Wayland display named
 * in the environment really accepts a connection. It also provides a test hook that blocks on a
 * FIFO, and a private temporary folder that replaces a per-user engine folder another user owns.
 * The socket probes share one non-blocking connect helper. The private folders rely on flocks that
 * last until the process ends, which lets a later run tell live folders from abandoned ones.
 */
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
    // A plain substring test on the joined line, so it also matches inside a longer argument or
    // across two arguments joined by a blank.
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
    // A second call while the lock is held succeeds without opening the folder again.
    if (fd_ >= 0)
        return true;
    const QByteArray folder = QFile::encodeName(programFolder);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting. The descriptor stays
    // open in fd_, because closing it releases the lock.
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
    // The socket is non-blocking, so connect usually returns EINPROGRESS. The probe then waits up
    // to 3000 ms for writability and reads SO_ERROR, because a refused connection also makes the
    // socket writable.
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
    // An abstract name begins with a NUL byte in sun_path, which the zeroed address already holds;
    // the name is copied after it.
    const qsizetype offset = abstract ? 1 : 0;
    // Rejecting at equality keeps room for the terminating NUL of a path name.
    if (path.size() + offset >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    // Only the used bytes are counted. A path socket includes its trailing NUL; an abstract one
    // must not, since every byte counts as part of its name. Example: the path "/tmp/x" gives the
    // offset of sun_path plus 6 plus 1.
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
    // The screen number after a dot plays no part in the connection: ":1.2" probes display 1.
    if (const qsizetype dot = number.indexOf('.'); dot >= 0)
        number.truncate(dot);
    bool ok = false;
    const int n = number.toInt(&ok);
    if (!ok || n < 0)
        return false;
    // An empty host, "unix" or a path-like host means display n's local socket. Both the
    // filesystem form and the abstract form of that name are tried.
    if (host.isEmpty() || host == "unix" || host.startsWith('/')) {
        const QByteArray socket = "/tmp/.X11-unix/X" + QByteArray::number(n);
        return unixSocketReachable(socket, false) || unixSocketReachable(socket, true);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Display n listens on TCP port 6000 + n, so "host:2" tries port 6002 on every address the
    // name resolves to, stopping at the first that answers.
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
        // A relative WAYLAND_DISPLAY names a socket inside XDG_RUNTIME_DIR; without that variable
        // the display counts as unreachable.
        path = runtime + '/' + display;
    }
    return unixSocketReachable(path, false);
}

void dropQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Every other message is dropped. A fatal one is still written to stderr and ends the process
    // through abort.
    if (type == QtFatalMsg) {
        const QByteArray line = text.toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::abort();
    }
}

}  // namespace

void holdAt(const QString& step)
{
    const QByteArray wanted = qgetenv("YEDEKLE_TEST_DURAK");
    const QByteArray gate = qgetenv("YEDEKLE_TEST_KAPI");
    // The hook acts only when both variables are set and the step matches the UTF-8 bytes of
    // `step` exactly.
    if (wanted.isEmpty() || gate.isEmpty() || wanted != step.toUtf8())
        return;
    int fd = -1;
    // Opening a FIFO for reading blocks until a writer opens it. EINTR retries the open, so a
    // signal does not skip the hold.
    do
        fd = ::open(gate.constData(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return;
    char c = 0;
    // Reads until end of file, which arrives when the writer closes its end. Bytes written are
    // discarded, and a read error other than EINTR also ends the wait.
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        break;
    }
    ::close(fd);
}

namespace {

bool privateFolder(const QByteArray& path)
{
    struct stat st {};
    // Private means a real directory owned by the effective user, with no group or other
    // permission bits.
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

QByteArray temporaryFolder()
{
    QByteArray temp = qgetenv("TMPDIR");
    if (temp.isEmpty())
        temp = "/tmp";
    // Trailing slashes are stripped, but a lone "/" stays: "/var/tmp//" becomes "/var/tmp".
    while (temp.size() > 1 && temp.endsWith('/'))
        temp.chop(1);
    return temp;
}

// The private folders of this user's runs: "yedekle-<user id>-" and six
// letters. A run keeps an flock on its own for as long as it lives (the
// program ends with _exit, so no destructor removes it); one whose lock can
// be taken is left from a run that has ended, and goes.
QByteArray privatePrefix()
{
    return "yedekle-" + QByteArray::number(::geteuid()) + '-';
}

void removeEndedPrivateFolders(const QByteArray& temp)
{
    QDir dir(QFile::decodeName(temp));
    const QStringList names = dir.entryList({QFile::decodeName(privatePrefix()) + QLatin1Char('*')},
                                            QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QByteArray path = temp + '/' + QFile::encodeName(name);
        // O_NOFOLLOW and the fstat owner check keep a symlink, or another user's folder, from
        // being removed. The non-blocking lock fails while a live run holds that folder.
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            QDir(QFile::decodeName(path)).removeRecursively();
        ::close(fd);
    }
}

}  // namespace

QString privateEngineFolderIfTaken()
{
    QByteArray temp = temporaryFolder();
    removeEndedPrivateFolders(temp);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // A private runtime folder ends the check with no note, since the engine folder below the
    // temporary folder matters only when the runtime folder is not usable.
    if (runtime.startsWith('/') && privateFolder(runtime))
        return QString();
    const QByteArray engine = temp + "/QoraSoftware-" + QByteArray::number(::geteuid());
    struct stat st {};
    // Nothing is needed when the engine path is missing or is this user's private directory.
    // Anything else there, such as another owner, open permission bits or a non-directory (lstat
    // does not follow links), calls for the private folder.
    if (::lstat(engine.constData(), &st) != 0 ||
        (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0))
        return QString();
    QByteArray pattern = temp + '/' + privatePrefix() + "XXXXXX";
    // mkdtemp creates the folder with mode 0700 and fills in the six X's in place, so `pattern`
    // then holds the real path.
    if (!::mkdtemp(pattern.data()))
        return QStringLiteral("MOTOR KLASÖRÜ BAŞKA BİR KULLANICIYA AİT VE ÖZEL BİR GEÇİCİ "
                              "KLASÖR OLUŞTURULAMADI: ") +
               QFile::decodeName(engine);
    // Held until the process ends; the descriptor is never closed.
    const int lock = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The lock on the fresh folder is taken at once. It marks the folder as in use for
    // removeEndedPrivateFolders in later runs.
    if (lock >= 0)
        ::flock(lock, LOCK_EX);
    // From here on, TMPDIR lookups in this process, and in children that inherit its environment,
    // lead to the private folder.
    qputenv("TMPDIR", pattern);
    return QStringLiteral("NOT: MOTOR KLASÖRÜ ") + QFile::decodeName(engine) +
           QStringLiteral(" BAŞKA BİR KULLANICIYA AİT YA DA BAŞKALARINA AÇIK; BU ÇALIŞMADA ÖZEL "
                          "BİR GEÇİCİ KLASÖR KULLANILIYOR: ") +
           QFile::decodeName(pattern);
}

void chooseUnattendedPlatform()
{
    // An explicitly chosen platform is kept unchanged, and DISPLAY and WAYLAND_DISPLAY are not
    // probed.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    const QByteArray x = qgetenv("DISPLAY");
    if (!x.isEmpty() && !xDisplayReachable(x))
        qunsetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (!wayland.isEmpty() && !waylandReachable(wayland))
        qunsetenv("WAYLAND_DISPLAY");
    // While a reachable DISPLAY remains, the choice is left to Qt. Without one, a reachable
    // Wayland socket selects wayland, and no display at all selects offscreen.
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
