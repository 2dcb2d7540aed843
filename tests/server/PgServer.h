#pragma once
// A PostgreSQL server of the test's own: initdb into a temporary folder, a
// free port on 127.0.0.1, its socket in that folder, a database "velmora"
// and a superuser "velmora" that signs in with a password. Stopped and
// removed when the object goes. As root the server runs as the user
// "postgres" (the server refuses to run as root).

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PgServer {
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // False when the server could not be made or started; error() says why.
    bool ok() const { return ok_; }
    QString error() const { return error_; }

    bool start();
    bool stop();
    int port() const { return port_; }

    static constexpr const char* kUser = "velmora";
    static constexpr const char* kPassword = "gizli-Parola'1";
    // postgresql://user:password@127.0.0.1:port/database
    QString uri(const QString& database = QStringLiteral("velmora"),
                const QString& password = QString::fromLatin1(kPassword)) const;

    // Runs SQL as the superuser through psql; the output's rows, one per
    // line, fields separated by "|". Empty and error() set on failure.
    QStringList sql(const QString& statements, const QString& database = QStringLiteral("velmora"));
    bool sqlOk(const QString& statements, const QString& database = QStringLiteral("velmora"));

    // The folder with the server's binaries (initdb, pg_ctl, psql, ...).
    static QString binDir();

private:
    bool run(const QString& program, const QStringList& args, QString* output = nullptr,
             bool asServerUser = true);
    // As root below /tmp itself: the server's user must reach it, and a
    // private TMPDIR of the test's would be closed to it.
    QTemporaryDir dir_;
    QString data_;
    QString socket_;
    int port_ = 0;
    bool ok_ = false;
    bool running_ = false;
    bool asRoot_ = false;
    QString error_;
};
