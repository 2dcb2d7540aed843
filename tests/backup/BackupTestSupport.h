#pragma once
// Support for the tests of yedekle: a private temporary and runtime folder
// for the whole test program (engine files, lock, temporary archives), a
// program folder laid out like an installed one, file-tree snapshots and
// 7-Zip as the independent reader of archives.

#include "TestFiles.h"
#include "store/DatabaseCheck.h"
#include "store/Store.h"

#include <QByteArray>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace backuptest {

// TMPDIR and XDG_RUNTIME_DIR point at fresh private folders while the object
// lives. Construct it before anything asks for either.
class PrivateFolders {
public:
    PrivateFolders()
    {
        QByteArray pattern = "/tmp/yedekle-test-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            qFatal("cannot create a private temporary folder");
        root_ = QString::fromLocal8Bit(pattern);
        QDir().mkpath(temp());
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ::setenv("TMPDIR", QFile::encodeName(temp()).constData(), 1);
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime()).constData(), 1);
    }
    ~PrivateFolders() { QDir(root_).removeRecursively(); }
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;

    QString temp() const { return root_ + QStringLiteral("/tmp"); }
    QString runtime() const { return root_ + QStringLiteral("/run"); }
    // A fresh empty folder below the private one.
    QString fresh(const QString& name) const
    {
        const QString p = root_ + QLatin1Char('/') + name;
        QDir(p).removeRecursively();
        QDir().mkpath(p);
        return p;
    }

private:
    QString root_;
};

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

using testfiles::readFile;

using testfiles::noise;

// A program folder as the installer leaves it and a user fills it: the
// built programs and control library, fresh database files, and files of
// the user's own in subfolders, hidden ones among them.
inline bool makeProgramFolder(const QString& folder)
{
    QDir().mkpath(folder);
    const QList<QPair<QString, QString>> programs = {
        {QStringLiteral(YEDEKLE_PROGRAM), QStringLiteral("yedekle")},
        {QStringLiteral(VELMORA_PROGRAM), QStringLiteral("velmora")},
        {QStringLiteral(QORAZIP_LIBRARY_FILE), QStringLiteral("libqorazip.so")}};
    for (const auto& [from, name] : programs)
        if (!QFile::copy(from, folder + QLatin1Char('/') + name))
            return false;
    QProcess setup;
    setup.start(QStringLiteral(VELMORA_SETUP), {folder});
    if (!setup.waitForFinished(60000) || setup.exitCode() != 0)
        return false;
    writeFile(folder + QStringLiteral("/belgeler/ağaç ve çiçek.txt"), "Türkçe içerik\n");
    writeFile(folder + QStringLiteral("/belgeler/iç/veri.bin"), noise(300000, 7));
    writeFile(folder + QStringLiteral("/.gizli/ayar"), "gizli=1\n");
    writeFile(folder + QStringLiteral("/belgeler/.not"), QByteArray(5000, 'n'));
    writeFile(folder + QStringLiteral("/boş.txt"), QByteArray());
    return true;
}

struct FileFacts {
    QByteArray bytes;
    bool executable = false;
    bool operator==(const FileFacts&) const = default;
};

// Every regular file below `folder`, hidden ones included, by its relative
// path.
inline QMap<QString, FileFacts> snapshot(const QString& folder)
{
    QMap<QString, FileFacts> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isSymLink() || !info.isFile())
            continue;
        out.insert(base.relativeFilePath(path),
                   {readFile(path), bool(info.permissions() & QFile::ExeOwner)});
    }
    return out;
}

// Names of the files that differ between two snapshots, for failure texts.
inline QString differences(const QMap<QString, FileFacts>& a, const QMap<QString, FileFacts>& b)
{
    QStringList out;
    for (auto it = a.begin(); it != a.end(); ++it)
        if (!b.contains(it.key()))
            out << QStringLiteral("missing ") + it.key();
        else if (!(b.value(it.key()) == it.value()))
            out << QStringLiteral("changed ") + it.key();
    for (auto it = b.begin(); it != b.end(); ++it)
        if (!a.contains(it.key()))
            out << QStringLiteral("extra ") + it.key();
    return out.join(QStringLiteral(", "));
}

// The rows of every table of a database file, opened as the program opens
// it: a snapshot holds the same rows in other bytes (an encrypted page is
// written with a fresh salt and fresh IVs).
inline QByteArray databaseRows(const QString& folder, const QString& name)
{
    QByteArray out;
    try {
        store::Connection c(store::databaseConnection(name, folder));
        QStringList tables;
        for (store::RecordSet t(
                 c,
                 QStringLiteral("select name from sqlite_master where type='table' order by name"));
             !t.eof(); t.moveNext())
            tables << t.field(0);
        for (const QString& table : tables) {
            out += table.toUtf8() + ":\n";
            for (store::RecordSet r(c, QStringLiteral("select * from \"") + table +
                                           QStringLiteral("\" order by rowid"));
                 !r.eof(); r.moveNext()) {
                for (int i = 0; i < r.columnCount(); ++i)
                    out += r.field(i).toUtf8() + '|';
                out += '\n';
            }
        }
    } catch (const store::StoreError& e) {
        out = "AÇILAMADI " + e.message().toUtf8();
    }
    return out;
}

// A folder's files as a snapshot in which each database file stands for its
// rows instead of its bytes.
inline QMap<QString, FileFacts> contentOf(const QString& folder)
{
    QMap<QString, FileFacts> out = snapshot(folder);
    for (const QString& name : store::databaseFileNames())
        if (out.contains(name))
            out[name].bytes = databaseRows(folder, name);
    return out;
}

// Whether the process can pass by file permissions (root can); tests that
// need a permission to stop this process drop the capabilities for a while.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        ::syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        ::syscall(SYS_capset, &header_, reduced);
    }
    ~WithoutPermissionOverride() { ::syscall(SYS_capset, &header_, saved_); }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
};

// True while some process holds the program folder's lock.
inline bool lockHeld(const QString& programFolder)
{
    const int fd = ::open(QFile::encodeName(programFolder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

inline Run run(const QString& program, const QStringList& arguments, int timeoutMs = 120000,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    Run r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The environment of a job started by cron: no screen, no Qt platform named.
inline QProcessEnvironment withoutScreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// 7-Zip's verdict on an archive under the backup password.
inline bool sevenZipAccepts(const QString& archive,
                            const QString& password = QStringLiteral("6054917328"))
{
    const Run r =
        run(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-p") + password, archive});
    return r.exitCode == 0 && r.out.contains(QStringLiteral("Everything is Ok"));
}

// What 7-Zip extracts from an archive, as a snapshot.
inline QMap<QString, FileFacts> sevenZipContents(const QString& archive, const QString& into)
{
    QDir(into).removeRecursively();
    QDir().mkpath(into);
    const Run r =
        run(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-p6054917328"),
                                   QStringLiteral("-y"), QStringLiteral("-o") + into, archive});
    if (r.exitCode != 0)
        return {};
    return snapshot(into);
}

// The archives below a target folder.
inline QStringList archivesBelow(const QString& target)
{
    QStringList out;
    QDirIterator it(target, {QStringLiteral("*.vmd")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

// A handler of the scripted seam for the progress window: lets the job run
// until the window closes itself.
inline std::function<int(QDialog*)> untilClosed(int timeoutMs = 180000)
{
    return [timeoutMs](QDialog* d) {
        QPointer<QDialog> p(d);
        (void)QTest::qWaitFor([&] { return !p || !p->isVisible(); }, timeoutMs);
        return p ? p->result() : int(QDialog::Accepted);
    };
}

// Holds a yedekle run at one named step (see backup::holdAt): a FIFO in a
// private folder; the run opens its reading end at the step and goes on once
// the writing end, held by the test, is closed.
class StepGate {
public:
    explicit StepGate(const QString& folder) : path_(folder + QStringLiteral("/kapi"))
    {
        if (::mkfifo(QFile::encodeName(path_).constData(), 0600) != 0)
            qFatal("cannot make the gate %s", qPrintable(path_));
    }
    ~StepGate() { release(); }
    StepGate(const StepGate&) = delete;
    StepGate& operator=(const StepGate&) = delete;

    // `env` with the run held at `step`.
    QProcessEnvironment at(const QString& step, QProcessEnvironment env) const
    {
        env.insert(QStringLiteral("YEDEKLE_TEST_DURAK"), step);
        env.insert(QStringLiteral("YEDEKLE_TEST_KAPI"), path_);
        return env;
    }
    // True once `p` stands at the step (it opened the gate); false when it
    // ended first. The bound only keeps a broken run from hanging the test.
    bool reached(const QProcess& p, int boundMs = 180000)
    {
        (void)QTest::qWaitFor(
            [&] {
                if (fd_ < 0)
                    fd_ = ::open(QFile::encodeName(path_).constData(),
                                 O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                return fd_ >= 0 || p.state() == QProcess::NotRunning;
            },
            boundMs);
        return fd_ >= 0;
    }
    // Lets the held run go on.
    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    QString path_;
    int fd_ = -1;
};

// One record line as the record files hold it.
inline QByteArray recordLine(const QStringList& fields)
{
    QStringList quoted;
    for (QString f : fields)
        quoted << QLatin1Char('"') + f.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                      QLatin1Char('"');
    return quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

}  // namespace backuptest
