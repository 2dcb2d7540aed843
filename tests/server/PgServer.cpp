#include "PgServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port that nothing listens on right now.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

}  // namespace

QString PgServer::binDir()
{
    QProcess p;
    p.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
    if (p.waitForFinished(30000) && p.exitCode() == 0) {
        const QString dir = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        if (QFile::exists(dir + QStringLiteral("/initdb")))
            return dir;
    }
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto it = versions.crbegin(); it != versions.crend(); ++it)
        if (QFile::exists(lib.filePath(*it + QStringLiteral("/bin/initdb"))))
            return lib.filePath(*it + QStringLiteral("/bin"));
    return {};
}

bool PgServer::run(const QString& program, const QStringList& args, QString* output,
                   bool asServerUser)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), QString::fromLatin1(kPassword));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir_.path());
    const QString bin = binDir() + QLatin1Char('/') + program;
    if (asRoot_ && asServerUser)
        p.start(QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                            bin} +
                    args);
    else
        p.start(bin, args);
    const bool done = p.waitForFinished(180000);
    const QString out = QString::fromLocal8Bit(p.readAll());
    if (output)
        *output = out;
    if (!done || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = program + QStringLiteral(": ") + out;
        return false;
    }
    return true;
}

PgServer::PgServer()
    : dir_(::geteuid() == 0 ? QStringLiteral("/tmp/velmora-pg-XXXXXX")
                            : QDir::tempPath() + QStringLiteral("/velmora-pg-XXXXXX"))
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    if (binDir().isEmpty()) {
        error_ = QStringLiteral("no PostgreSQL server binaries (install postgresql)");
        return;
    }
    asRoot_ = ::geteuid() == 0;
    data_ = dir_.filePath(QStringLiteral("data"));
    socket_ = dir_.filePath(QStringLiteral("socket"));
    QDir().mkpath(socket_);
    const QString pwfile = dir_.filePath(QStringLiteral("pw"));
    {
        QFile f(pwfile);
        if (!f.open(QIODevice::WriteOnly) || f.write(kPassword) < 0)
            return;
    }
    if (asRoot_) {
        const passwd* pw = ::getpwnam("postgres");
        if (!pw) {
            error_ = QStringLiteral("no user postgres to run the server as");
            return;
        }
        for (const QString& path : {dir_.path(), socket_, pwfile})
            if (::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) != 0) {
                error_ = QStringLiteral("chown failed: ") + path;
                return;
            }
    }
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), data_, QStringLiteral("-U"), QString::fromLatin1(kUser),
              QStringLiteral("--pwfile=") + pwfile, QStringLiteral("-A"),
              QStringLiteral("scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--locale=C.UTF-8")}))
        return;
    port_ = freePort();
    if (!start())
        return;
    if (!sqlOk(QStringLiteral("create database velmora"), QStringLiteral("postgres")))
        return;
    ok_ = true;
}

PgServer::~PgServer()
{
    if (running_)
        stop();
}

bool PgServer::start()
{
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                           "-c max_connections=50")
                                .arg(port_)
                                .arg(socket_);
    running_ = run(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), data_, QStringLiteral("-l"),
                    dir_.filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
                    QStringLiteral("-t"), QStringLiteral("120"), QStringLiteral("-o"), options,
                    QStringLiteral("start")});
    return running_;
}

bool PgServer::stop()
{
    const bool ok = run(QStringLiteral("pg_ctl"),
                        {QStringLiteral("-D"), data_, QStringLiteral("-m"), QStringLiteral("fast"),
                         QStringLiteral("-w"), QStringLiteral("stop")});
    if (ok)
        running_ = false;
    return ok;
}

QString PgServer::uri(const QString& database, const QString& password) const
{
    return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4")
        .arg(QString::fromLatin1(kUser), QString::fromLatin1(QUrl::toPercentEncoding(password)))
        .arg(port_)
        .arg(database);
}

QStringList PgServer::sql(const QString& statements, const QString& database)
{
    QString out;
    if (!run(QStringLiteral("psql"),
             {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
              QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
              QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
              QString::number(port_), QStringLiteral("-U"), QString::fromLatin1(kUser),
              QStringLiteral("-d"), database, QStringLiteral("-c"), statements},
             &out, false))
        return {};
    error_.clear();
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool PgServer::sqlOk(const QString& statements, const QString& database)
{
    error_.clear();
    sql(statements, database);
    return error_.isEmpty();
}
