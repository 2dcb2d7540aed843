#include "ProgramFolder.h"

#include "SystemError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace launcher {
namespace {

const QString kSetupTool = QStringLiteral("velmora-kur");

QByteArray enc(const QString& s)
{
    return QFile::encodeName(s);
}

QString join(const QString& dir, const QString& name)
{
    return dir + QLatin1Char('/') + name;
}

// The end of a temporary name made beside its place, for mkstemp/mkdtemp.
QString tempSuffix(const QString& kind)
{
    return QLatin1Char('.') + kind + QStringLiteral("-XXXXXX");
}

// The cause of a failed file operation, as the user reads it.
QString cause(int e)
{
    return syserr::sentence(e);
}

Outcome failure(const QString& what, const QString& folder, const QString& why)
{
    return {false, what + QStringLiteral(": ") + folder + QLatin1Char('\n') + why};
}

const QString kNotMade = QStringLiteral("PROGRAM KLASÖRÜ OLUŞTURULAMADI");
const QString kNotRefreshed = QStringLiteral("PROGRAMLAR GÜNCELLENEMEDİ");

// Writes the whole of `src` into the open file `out`, makes it executable
// and syncs it. Returns 0 or the errno of the first failure.
int copyInto(const QString& src, int out, mode_t mode)
{
    const int in = ::open(enc(src).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    int e = 0;
    static char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            e = errno;
            break;
        }
        if (n == 0)
            break;
        const char* p = buf;
        while (n > 0 && !e) {
            const ssize_t w = ::write(out, p, size_t(n));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                e = errno;
            else {
                p += w;
                n -= w;
            }
        }
        if (e)
            break;
    }
    ::close(in);
    if (!e && ::fchmod(out, mode) != 0)
        e = errno;
    if (!e && ::fsync(out) != 0)
        e = errno;
    return e;
}

int closeChecked(int fd, int e)
{
    if (::close(fd) != 0 && !e)
        e = errno;
    return e;
}

// Copies `src` to the new file `dst` with `mode`; removes `dst` on failure.
int copyNew(const QString& src, const QString& dst, mode_t mode)
{
    const int out = ::open(enc(dst).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return errno;
    const int e = closeChecked(out, copyInto(src, out, mode));
    if (e)
        ::unlink(enc(dst).constData());
    return e;
}

// Copies `src` to a hidden temporary file in `dir`; its path goes to `temp`.
int copyToTemp(const QString& src, const QString& dir, const QString& name, mode_t mode,
               QString* temp)
{
    QByteArray tmpl = enc(join(dir, QLatin1Char('.') + name + tempSuffix(QStringLiteral("yeni"))));
    const int out = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (out < 0)
        return errno;
    *temp = QFile::decodeName(tmpl);
    const int e = closeChecked(out, copyInto(src, out, mode));
    if (e)
        ::unlink(tmpl.constData());
    return e;
}

// Writes `text` to the new file `path` (0600), synced.
int writeNew(const QString& path, const QByteArray& text)
{
    const int out = ::open(enc(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return errno;
    int e = 0;
    if (::write(out, text.constData(), size_t(text.size())) != text.size())
        e = errno ? errno : EIO;
    if (!e && ::fsync(out) != 0)
        e = errno;
    e = closeChecked(out, e);
    if (e)
        ::unlink(enc(path).constData());
    return e;
}

// Runs velmora-kur on `folder`; on failure returns its own words.
bool createDatabases(const QString& installDir, const QString& folder, QString* why)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        *why = cause(errno);
        return false;
    }
    const QByteArray tool = enc(join(installDir, kSetupTool));
    const QByteArray arg = enc(folder);
    const pid_t pid = ::fork();
    if (pid < 0) {
        *why = cause(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(pipeFds[1], 2);
        char* const argv[] = {const_cast<char*>(tool.constData()),
                              const_cast<char*>(arg.constData()), nullptr};
        ::execv(tool.constData(), argv);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    QByteArray said;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        said.append(buf, n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    *why = QString::fromUtf8(said).trimmed();
    if (why->isEmpty())
        *why = QStringLiteral("VERİTABANI DOSYALARI OLUŞTURULAMADI.");
    return false;
}

QString installedVersionText(const QString& version)
{
    return version + QLatin1Char('\n');
}

// Removes the files `files`, then the folders `folders`, last made first.
void removeMade(const QStringList& files, const QStringList& folders)
{
    for (const QString& f : files)
        ::unlink(enc(f).constData());
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        ::rmdir(enc(*it).constData());
}

// Removes what an interrupted start left in `dir`: entries whose names
// match `pattern` and that have not been written to for an hour (a younger
// one may belong to a start that is still running).
void removeLeftovers(const QString& dir, const QString& pattern)
{
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-3600);
    const QFileInfoList found = QDir(dir).entryInfoList(
        {pattern}, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : found) {
        if (fi.lastModified() > limit)
            continue;
        if (fi.isDir() && !fi.isSymLink())
            QDir(fi.filePath()).removeRecursively();
        else
            ::unlink(enc(fi.filePath()).constData());
    }
}

// Fills the folder `into` (empty, writable) with the programs, the version
// file and fresh database files. On failure removes what it wrote.
Outcome fill(const QString& installDir, const QString& version, const QString& into,
             const QString& shown)
{
    QStringList written;
    const auto fail = [&](const QString& why) {
        // velmora-kur removes its own files when it fails; these are the rest.
        for (const QString& db : {QStringLiteral("firmalar.mdb"), QStringLiteral("parola.mdb"),
                                  QStringLiteral("meltrabulten.mdb")})
            written << join(into, db);
        removeMade(written, {});
        return failure(kNotMade, shown, why);
    };
    for (const QString& name : programFiles()) {
        const QString dst = join(into, name);
        if (const int e = copyNew(join(installDir, name), dst, 0755))
            return fail(cause(e));
        written << dst;
    }
    const QString stamp = join(into, versionFileName());
    if (const int e = writeNew(stamp, installedVersionText(version).toUtf8()))
        return fail(cause(e));
    written << stamp;
    QString why;
    if (!createDatabases(installDir, into, &why))
        return fail(why);
    return {};
}

Outcome layOut(const QString& installDir, const QString& version, const QString& folder, int depth);
Outcome refresh(const QString& installDir, const QString& version, const QString& folder);

// A new folder: made whole beside its place and renamed into it.
Outcome layOutNew(const QString& installDir, const QString& version, const QString& folder,
                  int depth)
{
    const QFileInfo fi(folder);
    const QString parent = fi.absolutePath();
    // Missing parents are made (owner only) and removed again on failure.
    QStringList madeParents;
    QStringList missing;
    for (QString p = parent; !QFileInfo::exists(p) && p != QLatin1String("/");
         p = QFileInfo(p).absolutePath())
        missing.prepend(p);
    for (const QString& p : missing) {
        if (::mkdir(enc(p).constData(), 0700) != 0) {
            const int e = errno;
            removeMade({}, madeParents);
            return failure(kNotMade, folder, cause(e));
        }
        madeParents << p;
    }
    removeLeftovers(parent, QLatin1Char('.') + fi.fileName() + QStringLiteral(".kuruluyor-*"));
    QByteArray tmpl = enc(
        join(parent, QLatin1Char('.') + fi.fileName() + tempSuffix(QStringLiteral("kuruluyor"))));
    if (!::mkdtemp(tmpl.data())) {
        const int e = errno;
        removeMade({}, madeParents);
        return failure(kNotMade, folder, cause(e));
    }
    const QString temp = QFile::decodeName(tmpl);
    Outcome o = fill(installDir, version, temp, folder);
    if (o.ok && ::rename(tmpl.constData(), enc(folder).constData()) != 0) {
        const int e = errno;
        QDir(temp).removeRecursively();
        removeMade({}, madeParents);
        // Another start made the folder meanwhile: use that one.
        if ((e == EEXIST || e == ENOTEMPTY) && depth == 0)
            return layOut(installDir, version, folder, depth + 1);
        return failure(kNotMade, folder, cause(e));
    }
    if (!o.ok) {
        QDir(temp).removeRecursively();
        removeMade({}, madeParents);
    }
    return o;
}

Outcome layOut(const QString& installDir, const QString& version, const QString& folder, int depth)
{
    struct stat st;
    if (::stat(enc(folder).constData(), &st) != 0) {
        if (errno == ENOENT)
            return layOutNew(installDir, version, folder, depth);
        return failure(kNotMade, folder, cause(errno));
    }
    if (!S_ISDIR(st.st_mode))
        return failure(kNotMade, folder, QStringLiteral("BU ADDA BİR DOSYA VAR, KLASÖR DEĞİL."));
    const QString real = QFileInfo(folder).canonicalFilePath();
    const QDir dir(real);
    if (QFileInfo::exists(join(real, QStringLiteral("velmora"))) ||
        QFileInfo::exists(join(real, versionFileName())))
        return refresh(installDir, version, real);
    if (!dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return failure(QStringLiteral("PROGRAM KLASÖRÜ KULLANILAMIYOR"), folder,
                       QStringLiteral("KLASÖR BOŞ DEĞİL VE İÇİNDE VELMORA YOK."));
    // An empty folder made beforehand (for example an office's shared one)
    // is filled where it stands and keeps its own rights; a failure empties
    // it again.
    return fill(installDir, version, real, folder);
}

QString readVersion(const QString& folder)
{
    QFile f(join(folder, versionFileName()));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.read(64)).trimmed();
}

// An existing program folder: the installation's programs come in when they
// are newer, or when one is missing; nothing else is touched. Each program
// is written beside its place first and renamed over it, so a running
// program keeps its file and a failure leaves the old set whole.
Outcome refresh(const QString& installDir, const QString& version, const QString& folder)
{
    QStringList ours = programFiles();
    ours << versionFileName();
    for (const QString& name : ours)
        removeLeftovers(folder, QLatin1Char('.') + name + QStringLiteral(".yeni-*"));
    const bool newer = compareVersions(version, readVersion(folder)) > 0;
    QStringList names;
    for (const QString& name : programFiles()) {
        struct stat st;
        if (newer || ::lstat(enc(join(folder, name)).constData(), &st) != 0)
            names << name;
    }
    if (names.isEmpty())
        return {};
    QStringList temps;
    const auto fail = [&](int e) {
        removeMade(temps, {});
        Outcome o = failure(kNotRefreshed, folder, cause(e));
        o.canStart = QFileInfo::exists(join(folder, QStringLiteral("velmora")));
        return o;
    };
    for (const QString& name : names) {
        QString temp;
        if (const int e = copyToTemp(join(installDir, name), folder, name, 0755, &temp))
            return fail(e);
        temps << temp;
    }
    if (newer) {
        QString temp;
        QByteArray tmpl = enc(join(folder, QLatin1Char('.') + versionFileName() +
                                               tempSuffix(QStringLiteral("yeni"))));
        const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0)
            return fail(errno);
        ::close(fd);
        ::unlink(tmpl.constData());
        temp = QFile::decodeName(tmpl);
        if (const int e = writeNew(temp, installedVersionText(version).toUtf8()))
            return fail(e);
        temps << temp;
        names << versionFileName();
    }
    for (int i = 0; i < names.size(); ++i) {
        if (::rename(enc(temps[i]).constData(), enc(join(folder, names[i])).constData()) != 0) {
            const int e = errno;
            temps = temps.mid(i);
            return fail(e);
        }
    }
    return {};
}

}  // namespace

const QStringList& programFiles()
{
    static const QStringList files = {QStringLiteral("velmora"), QStringLiteral("yedekle"),
                                      QStringLiteral("libqorazip.so"),
                                      QStringLiteral("qorazip-run")};
    return files;
}

QString versionFileName()
{
    return QStringLiteral(".velmora-surum");
}

int compareVersions(const QString& a, const QString& b)
{
    const auto parts = [](const QString& v, bool* ok) {
        QList<int> out;
        *ok = !v.isEmpty();
        for (const QString& p : v.split(QLatin1Char('.'))) {
            bool good = false;
            const int n = p.toInt(&good);
            *ok = *ok && good && n >= 0;
            out << n;
        }
        return out;
    };
    bool okA = false, okB = false;
    const QList<int> pa = parts(a, &okA), pb = parts(b, &okB);
    if (!okA || !okB)
        return okA == okB ? 0 : (okA ? 1 : -1);
    for (int i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const int x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

Outcome prepare(const QString& installDir, const QString& version, const QString& folder)
{
    QStringList needed = programFiles();
    needed << kSetupTool;
    for (const QString& name : needed)
        if (::access(enc(join(installDir, name)).constData(), R_OK) != 0)
            return failure(QStringLiteral("KURULUM EKSİK"), join(installDir, name),
                           QStringLiteral("BU DOSYA BULUNAMADI. VELMORA PAKETİNİ YENİDEN KURUN."));
    const QString target = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    if (QFileInfo(target).canonicalFilePath() == QFileInfo(installDir).canonicalFilePath())
        return failure(QStringLiteral("PROGRAM KLASÖRÜ KULLANILAMIYOR"), folder,
                       QStringLiteral("BU, PROGRAMLARIN KURULU OLDUĞU KLASÖR."));
    return layOut(installDir, version, target, 0);
}

}  // namespace launcher
