#include "WorkFolder.h"

#include "SystemError.h"
#include "store/Snapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace backup {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}
QString shown(const QByteArray& path)
{
    return QFile::decodeName(path);
}

QString errorText(int error)
{
    return syserr::cause(error);
}

// The names in a folder, sorted; false when it cannot be read.
bool namesIn(const QByteArray& folder, std::vector<QByteArray>* names, int* error)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir) {
        *error = errno;
        return false;
    }
    while (dirent* d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
            names->emplace_back(d->d_name);
    }
    ::closedir(dir);
    std::sort(names->begin(), names->end());
    return true;
}

// Folders are made closed to others and made mode-exact after their content.
void setTimes(const QByteArray& path, const struct stat& st)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW);
}

// The name under which the extraction engine writes a file before it takes
// its own name: ".qora" and eight letters or digits. One that is still there
// is what an interrupted extraction left, never a file of the user's.
bool isExtractionLeftover(const QByteArray& name)
{
    if (name.size() != 13 || !name.startsWith(".qora"))
        return false;
    for (qsizetype i = 5; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

bool mkdirs(const QByteArray& path)
{
    return QDir().mkpath(shown(path));
}

class MirrorBuilder {
public:
    MirrorBuilder(const QStringList& databases,
                  const std::function<QString(const QString&)>& connectionOf, const StopCheck& stop)
        : databases_(databases),
          connectionOf_(connectionOf),
          stop_(stop)
    {}

    QString failure;

    bool walk(const QByteArray& from, const QByteArray& to, bool top);
    bool snapshots();

private:
    struct Database {
        QString name;
        QByteArray live;
        QByteArray copy;
        struct stat st;
        bool link;
    };

    bool isJournal(const QString& name) const
    {
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            const QString s = QLatin1String(suffix);
            if (name.endsWith(s) && databases_.contains(name.chopped(s.size())))
                return true;
        }
        return false;
    }
    bool place(const QByteArray& from, const QByteArray& to, const struct stat& st, bool link);
    bool copy(const QByteArray& from, const QByteArray& to, const struct stat& st);
    bool fail(const QString& text)
    {
        failure = text;
        return false;
    }

    QStringList databases_;
    std::function<QString(const QString&)> connectionOf_;
    StopCheck stop_;
    std::set<std::pair<dev_t, ino_t>> onPath_;
    std::vector<Database> found_;
};

bool MirrorBuilder::walk(const QByteArray& from, const QByteArray& to, bool top)
{
    std::vector<QByteArray> names;
    int error = 0;
    if (!namesIn(from, &names, &error)) {
        if (error == ENOENT)
            return true;  // the folder went while it was walked
        return fail(QStringLiteral("KLASÖR OKUNAMADI: ") + shown(from) + QStringLiteral(" (") +
                    errorText(error) + QLatin1Char(')'));
    }
    for (const QByteArray& entry : names) {
        if (stop_ && stop_())
            return fail(kStopped);
        const QString name = QFile::decodeName(entry);
        if (top && name == WorkFolder::name())
            continue;
        const QByteArray source = from + '/' + entry;
        const QByteArray target = to + '/' + entry;
        struct stat st {};
        if (::lstat(source.constData(), &st) != 0) {
            if (errno == ENOENT)
                continue;  // gone since the folder was read
            return fail(QStringLiteral("DOSYA OKUNAMADI: ") + shown(source) + QStringLiteral(" (") +
                        errorText(errno) + QLatin1Char(')'));
        }
        const bool link = S_ISLNK(st.st_mode);
        if (link && ::stat(source.constData(), &st) != 0) {
            const int e = errno;
            if (e == EACCES || e == EPERM)
                return fail(QStringLiteral("SEMBOLİK BAĞIN GÖSTERDİĞİ DOSYA OKUNAMIYOR: ") +
                            shown(source));
            return fail(QStringLiteral("SEMBOLİK BAĞ BİR DOSYAYA ULAŞMIYOR: ") + shown(source) +
                        QStringLiteral(" (") + errorText(e) + QLatin1Char(')'));
        }
        if (S_ISDIR(st.st_mode)) {
            const auto id = std::make_pair(st.st_dev, st.st_ino);
            if (onPath_.count(id))
                return fail(QStringLiteral("SEMBOLİK BAĞ KENDİ KLASÖRÜNE DÖNÜYOR: ") +
                            shown(source));
            if (::mkdir(target.constData(), 0700) != 0)
                return fail(QStringLiteral("YEDEKLEME İÇİN KLASÖR OLUŞTURULAMADI: ") +
                            shown(target) + QStringLiteral(" (") + errorText(errno) +
                            QLatin1Char(')'));
            onPath_.insert(id);
            const bool ok = walk(source, target, false);
            onPath_.erase(id);
            if (!ok)
                return false;
            // The owner keeps every right, so that the tree can be removed.
            ::chmod(target.constData(), (st.st_mode & 07777) | 0700);
            setTimes(target, st);
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;  // devices, pipes and sockets are not packed
        if ((top && isJournal(name)) || isExtractionLeftover(entry))
            continue;
        if (top && databases_.contains(name)) {
            found_.push_back({name, source, target, st, link});
            continue;
        }
        if (!place(source, target, st, link))
            return false;
    }
    return true;
}

// A hard link costs neither time nor room and holds the file's content
// even when the file is deleted meanwhile; a copy serves where no link can
// be made (another file system, a file of another owner).
bool MirrorBuilder::place(const QByteArray& from, const QByteArray& to, const struct stat& st,
                          bool link)
{
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                 link ? AT_SYMLINK_FOLLOW : 0) == 0) {
        const int fd = ::open(to.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int e = errno;
            ::unlink(to.constData());
            return fail(QStringLiteral("DOSYA OKUNAMADI: ") + shown(from) + QStringLiteral(" (") +
                        errorText(e) + QLatin1Char(')'));
        }
        ::close(fd);
        return true;
    }
    if (errno == ENOENT)
        return true;  // gone since the folder was read
    return copy(from, to, st);
}

bool MirrorBuilder::copy(const QByteArray& from, const QByteArray& to, const struct stat& st)
{
    const int in = ::open(from.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        if (errno == ENOENT)
            return true;
        return fail(QStringLiteral("DOSYA OKUNAMADI: ") + shown(from) + QStringLiteral(" (") +
                    errorText(errno) + QLatin1Char(')'));
    }
    struct stat now {};
    if (::fstat(in, &now) != 0 || !S_ISREG(now.st_mode)) {
        ::close(in);
        return true;  // no longer a file: not packed
    }
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return fail(QStringLiteral("DOSYA KOPYALANAMADI: ") + shown(from) + QStringLiteral(" (") +
                    errorText(e) + QLatin1Char(')'));
    }
    std::vector<char> buffer(256 * 1024);
    bool ok = true;
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            error = errno;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                error = w < 0 ? errno : ENOSPC;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    ::close(in);
    if (ok) {
        ::fchmod(out, st.st_mode & 0777);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(to.constData());
        return fail(QStringLiteral("DOSYA KOPYALANAMADI: ") + shown(from) + QStringLiteral(" (") +
                    errorText(error) + QLatin1Char(')'));
    }
    return true;
}

bool MirrorBuilder::snapshots()
{
    for (const Database& db : found_) {
        if (stop_ && stop_())
            return fail(kStopped);
        const store::SnapshotResult r =
            store::snapshotDatabase(connectionOf_(db.name), shown(db.copy));
        switch (r.kind) {
        case store::SnapshotResult::Copied:
            ::chmod(db.copy.constData(), db.st.st_mode & 0777);
            setTimes(db.copy, db.st);
            break;
        case store::SnapshotResult::NotADatabase:
            // Not a database under its key: packed as it lies on disk.
            if (!place(db.live, db.copy, db.st, db.link))
                return false;
            break;
        case store::SnapshotResult::Busy:
            return fail(QStringLiteral("VERİTABANI SÜREKLİ KİLİTLİ, KOPYASI ALINAMADI: ") +
                        shown(db.live));
        case store::SnapshotResult::Failed:
            return fail(QStringLiteral("VERİTABANININ KOPYASI ALINAMADI: ") + shown(db.live) +
                        QStringLiteral(" (") + r.message + QLatin1Char(')'));
        }
    }
    return true;
}

// Makes every folder of a tree writable by its owner again, so that it can
// be removed.
void openUp(const QString& folder)
{
    ::chmod(native(folder).constData(), 0700);
    QDir dir(folder);
    for (const QString& sub :
         dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        openUp(dir.filePath(sub));
}

void removeTree(const QString& folder)
{
    struct stat st {};
    if (::lstat(native(folder).constData(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(native(folder).constData());
        return;
    }
    openUp(folder);
    QDir(folder).removeRecursively();
}

}  // namespace

// ---- work folder ----------------------------------------------------------

WorkFolder::WorkFolder(const QString& programFolder) : programFolder_(programFolder)
{}

QString WorkFolder::path() const
{
    return QDir(programFolder_).filePath(name());
}
QString WorkFolder::mirror() const
{
    return path() + QStringLiteral("/kopya");
}
QString WorkFolder::restore() const
{
    return path() + QStringLiteral("/geri");
}
QString WorkFolder::aside() const
{
    return path() + QStringLiteral("/eski");
}
QString WorkFolder::reservationFile() const
{
    return path() + QStringLiteral("/arsiv");
}

bool WorkFolder::create()
{
    remove();
    return ::mkdir(native(path()).constData(), 0700) == 0;
}

void WorkFolder::remove()
{
    removeTree(path());
}

bool WorkFolder::noteRestoreDone()
{
    const int fd = ::open(native(path() + QStringLiteral("/tamam")).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

namespace {

// Puts the files of `aside` back in their places below `folder`, over what
// stands there now.
void putBack(const QByteArray& aside, const QByteArray& folder)
{
    std::vector<QByteArray> names;
    int error = 0;
    if (!namesIn(aside, &names, &error))
        return;
    for (const QByteArray& entry : names) {
        const QByteArray from = aside + '/' + entry;
        const QByteArray to = folder + '/' + entry;
        struct stat fromStat {
        }, toStat{};
        if (::lstat(from.constData(), &fromStat) != 0)
            continue;
        if (S_ISDIR(fromStat.st_mode) && ::lstat(to.constData(), &toStat) == 0 &&
            S_ISDIR(toStat.st_mode)) {
            putBack(from, to);
            continue;
        }
        if (S_ISDIR(fromStat.st_mode) || ::lstat(to.constData(), &toStat) != 0 ||
            !S_ISDIR(toStat.st_mode))
            ::rename(from.constData(), to.constData());
    }
}

}  // namespace

void WorkFolder::clearLeftovers(const QString& listFile)
{
    // A restore killed while it moved files in leaves the files it replaced
    // aside; unless it had finished, they go back.
    if (!QFileInfo::exists(path() + QStringLiteral("/tamam")) && QFileInfo(aside()).isDir())
        putBack(native(aside()), native(programFolder_));

    QFile note(reservationFile());
    if (note.open(QIODevice::ReadOnly)) {
        const QString archive = QString::fromUtf8(note.readAll());
        note.close();
        // A list that is there but cannot be read may name the archive: it
        // is kept then.
        QList<records::Record> list;
        bool listed = QFileInfo::exists(listFile) && !records::read(listFile, &list);
        for (const records::Record& r : list)
            listed = listed || r.fields.value(2) == archive;
        if (!archive.isEmpty() && !listed)
            dropArchive(archive);
        else if (!archive.isEmpty())
            removeTree(archiveTemporaryFolder(archive));
    }
    remove();
}

bool WorkFolder::noteReservation(const QString& archivePath)
{
    QFile note(reservationFile());
    if (!note.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = archivePath.toUtf8();
    const bool ok =
        note.write(bytes) == bytes.size() && note.flush() && ::fsync(note.handle()) == 0;
    note.close();
    return ok;
}

QString archiveTemporaryFolder(const QString& archivePath)
{
    const QFileInfo info(archivePath);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".gecici");
}

void dropArchive(const QString& archivePath)
{
    removeTree(archiveTemporaryFolder(archivePath));
    struct stat st {};
    if (::lstat(native(archivePath).constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(native(archivePath).constData());
}

QString buildMirror(const QString& programFolder, const QString& mirror,
                    const QStringList& databases,
                    const std::function<QString(const QString& name)>& connectionOf,
                    const StopCheck& stop)
{
    removeTree(mirror);
    if (::mkdir(native(mirror).constData(), 0700) != 0)
        return QStringLiteral("YEDEKLEME İÇİN KLASÖR OLUŞTURULAMADI: ") + mirror +
               QStringLiteral(" (") + errorText(errno) + QLatin1Char(')');
    MirrorBuilder builder(databases, connectionOf, stop);
    if (!builder.walk(native(programFolder), native(mirror), true) || !builder.snapshots())
        return builder.failure;
    return QString();
}

// ---- restore --------------------------------------------------------------

namespace {

class Mover {
public:
    explicit Mover(const StopCheck& stop) : stop_(stop) {}

    QString failure;

    bool in(const QByteArray& staging, const QByteArray& folder, const QByteArray& aside);
    // Undoes every move, newest first; names what could not be put back.
    void undo();

private:
    bool move(const QByteArray& from, const QByteArray& to)
    {
        if (::rename(from.constData(), to.constData()) == 0) {
            done_.emplace_back(from, to);
            return true;
        }
        failure = QStringLiteral("DOSYA YERİNE KONAMADI: ") + shown(to) + QStringLiteral(" (") +
                  errorText(errno) + QLatin1Char(')');
        return false;
    }

    StopCheck stop_;
    std::vector<std::pair<QByteArray, QByteArray>> done_;
};

bool Mover::in(const QByteArray& staging, const QByteArray& folder, const QByteArray& aside)
{
    std::vector<QByteArray> names;
    int error = 0;
    if (!namesIn(staging, &names, &error)) {
        failure = QStringLiteral("KLASÖR OKUNAMADI: ") + shown(staging);
        return false;
    }
    for (const QByteArray& entry : names) {
        if (stop_ && stop_()) {
            failure = kStopped;
            return false;
        }
        const QByteArray from = staging + '/' + entry;
        const QByteArray to = folder + '/' + entry;
        const QByteArray away = aside + '/' + entry;
        struct stat fromStat {
        }, toStat{};
        if (::lstat(from.constData(), &fromStat) != 0) {
            failure = QStringLiteral("DOSYA OKUNAMADI: ") + shown(from);
            return false;
        }
        const bool present = ::lstat(to.constData(), &toStat) == 0;
        if (S_ISDIR(fromStat.st_mode) && present && S_ISDIR(toStat.st_mode)) {
            if (!in(from, to, away))
                return false;
            continue;
        }
        if (present) {
            if (!mkdirs(aside)) {
                failure = QStringLiteral("KLASÖR OLUŞTURULAMADI: ") + shown(aside);
                return false;
            }
            if (!move(to, away))
                return false;
        }
        if (!move(from, to))
            return false;
    }
    return true;
}

void Mover::undo()
{
    QStringList stuck;
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
        if (::rename(it->second.constData(), it->first.constData()) != 0)
            stuck << shown(it->second);
    }
    done_.clear();
    if (!stuck.isEmpty())
        failure += QStringLiteral("\nESKİ HALİNE GETİRİLEMEYEN DOSYALAR: ") +
                   stuck.join(QStringLiteral(", "));
}

}  // namespace

QString moveIn(const QString& staging, const QString& folder, const QString& aside,
               const StopCheck& stop)
{
    Mover mover(stop);
    if (mover.in(native(staging), native(folder), native(aside)))
        return QString();
    mover.undo();
    return mover.failure;
}

QList<records::Record> mergedList(const QList<records::Record>& archived,
                                  const QList<records::Record>& current)
{
    QList<records::Record> out = archived;
    QSet<QStringList> known;
    for (const records::Record& r : archived)
        known.insert(r.fields);
    for (const records::Record& r : current) {
        if (known.contains(r.fields))
            continue;
        const QString archive = r.fields.value(2);
        if (!archive.isEmpty() && QFileInfo(archive).isFile()) {
            out << r;
            known.insert(r.fields);
        }
    }
    return out;
}

QString optionPathProblem(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("YOL \"/\" İLE BAŞLAMIYOR.");
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || QStringLiteral("<>\"*?|").contains(c))
            return QStringLiteral(
                "YOLDA KULLANILAMAYAN BİR KARAKTER VAR (< > \" * ? | YA DA DENETİM KARAKTERİ).");
    }
    if (path.count(QLatin1Char(':')) > 1)
        return QStringLiteral("YOLDA BİRDEN ÇOK \":\" VAR.");
    if (path.endsWith(QLatin1Char(' ')))
        return QStringLiteral("YOL BOŞLUKLA BİTİYOR.");
    return QString();
}

}  // namespace backup
