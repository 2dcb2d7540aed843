#include "Start.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

QString InstanceLock::path()
{
    // XDG_RUNTIME_DIR when set. A job started by cron has no such variable,
    // yet it must meet the lock of a window open in the user's session: the
    // session's folder /run/user/<uid> then, when it is the user's own and
    // closed to others. Else Qt makes a folder of the user's own (mode 0700)
    // below the temporary folder.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray session = "/run/user/" + QByteArray::number(qulonglong(::getuid()));
        struct stat st;
        if (::lstat(session.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
            && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
            return QFile::decodeName(session) + QStringLiteral("/yedekle.lock");
    }
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return dir + QStringLiteral("/yedekle.lock");
}

bool InstanceLock::acquire()
{
    if (fd_ >= 0)
        return true;
    const QByteArray file = QFile::encodeName(path());
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

seam::Answer HeadlessSeam::message(QWidget*, seam::Icon, const QString& title,
                                   const QString& text, seam::Buttons buttons)
{
    printError(title + QStringLiteral(": ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return buttons == seam::Buttons::Ok ? seam::Answer::Ok : seam::Answer::No;
}

void printError(const QString& text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace backup
