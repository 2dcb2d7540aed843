/*
 * Manages the work folder inside the program folder and the trees that a backup and a restore
 * build in it. For a backup, buildMirror walks the program folder into a mirror of hard links or
 * copies; it sets the listed databases aside on the way and fills them afterwards with store
 * snapshots. For a restore, planRestore compares an extracted staging tree with the program folder
 * and returns ordered moves for the restore journal. A reservation note names the archive being
 * written. clearLeftovers combines that note with the record list and the journal's recovery to
 * decide what an earlier run left behind and what may be removed.
 */
#include "WorkFolder.h"

#include "store/Server.h"
#include "SystemError.h"
#include "store/Snapshot.h"

#include "Protocol.h"
#include "RestoreJournal.h"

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
    // Sorting makes both walks visit entries in byte order, so the same tree always gives the same
    // mirror order and the same plan.
    std::sort(names->begin(), names->end());
    return true;
}

// Folders are made closed to others and made mode-exact after their content.
void setTimes(const QByteArray& path, const struct stat& st)
{
    // The times come from the source's stat. Each new entry changes a folder's modification time,
    // so this call must follow the last entry placed in the folder.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW);
}

// A file an interrupted extraction left under its temporary name.
bool isExtractionLeftover(const QByteArray& name)
{
    return protocol::isExtractionTemporaryName(
        std::string_view(name.constData(), size_t(name.size())));
}

// Holds one backup walk. `failure` receives the first error text, onPath_ guards against link
// loops, and found_ collects the top-level databases, which are filled only by snapshots();
// snapshots() must therefore run after walk().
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
    // A database that was set aside: its live path, its mirror path, the stat of the file it
    // resolves to, and whether it was reached through a symbolic link, which place() must then
    // follow.
    struct Database {
        QString name;
        QByteArray live;
        QByteArray copy;
        struct stat st;
        bool link;
    };

    // Matches a journal beside a listed database: "a.db-wal" when "a.db" is listed. The comparison
    // here is case-sensitive.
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
    // Holds the device and inode of each folder on the current recursion path only. A folder
    // reached twice through separate links is mirrored twice, but a link back into one of its own
    // ancestors fails.
    std::set<std::pair<dev_t, ino_t>> onPath_;
    std::vector<Database> found_;
};

bool MirrorBuilder::walk(const QByteArray& from, const QByteArray& to, bool top)
{
    std::vector<QByteArray> names;
    int error = 0;
    if (!namesIn(from, &names, &error)) {
        // A folder that vanished during the walk counts as empty rather than as an error.
        if (error == ENOENT)
            return true;  // the folder went while it was walked
        return fail(QStringLiteral("KLASÖR OKUNAMADI: ") + shown(from) + QStringLiteral(" (") +
                    errorText(error) + QLatin1Char(')'));
    }
    for (const QByteArray& entry : names) {
        if (stop_ && stop_())
            return fail(kStopped);
        // The skips below apply only at the top, so entries with these names in subfolders are
        // still mirrored.
        const QString name = QFile::decodeName(entry);
        // The desk's connection file holds the server's password and is the
        // desk's own: it never travels in an archive.
        if (top && (name == WorkFolder::name() || name == QLatin1String(store::kServerFileName)))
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
        // A symbolic link is followed: st is replaced by the target's stat, so the mirror holds
        // the target's folder or content and never the link itself.
        const bool link = S_ISLNK(st.st_mode);
        if (link && ::stat(source.constData(), &st) != 0) {
            const int e = errno;
            // A permission error on the target gets its own text; any other error means the link
            // leads nowhere.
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
            // The folder's identity is held only while its subtree is walked, which lets sibling
            // links to the same folder pass.
            onPath_.insert(id);
            const bool ok = walk(source, target, false);
            onPath_.erase(id);
            if (!ok)
                return false;
            // The owner keeps every right, so that the tree can be removed.
            ::chmod(target.constData(), (st.st_mode & 07777) | 0700);
            // Mode and times are set only after the subtree is filled; the mode keeps the owner's
            // full rights.
            setTimes(target, st);
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;  // devices, pipes and sockets are not packed
        // Journals are skipped only at the top, while extraction temporaries are skipped at every
        // depth.
        if ((top && isJournal(name)) || isExtractionLeftover(entry))
            continue;
        // A top-level listed database is set aside and nothing is placed for it now; snapshots()
        // later fills its mirror path.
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
    // With AT_SYMLINK_FOLLOW, a symbolic link's target is linked rather than the link, matching
    // the stat that walk took.
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                 link ? AT_SYMLINK_FOLLOW : 0) == 0) {
        // The new name is opened to check that this run can read the file, so an unreadable file
        // fails the backup here and its link is removed. O_NONBLOCK keeps the open from blocking
        // on a special file.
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
    // ENOENT means the source vanished after it was listed, so it is left out silently.
    if (errno == ENOENT)
        return true;  // gone since the folder was read
    // Any other link failure, such as EXDEV across file systems or EPERM for another owner's file,
    // falls back to a copy.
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
    // The check uses the opened descriptor, not the earlier stat, so an entry replaced by a
    // non-file in between is skipped.
    if (::fstat(in, &now) != 0 || !S_ISREG(now.st_mode)) {
        ::close(in);
        return true;  // no longer a file: not packed
    }
    // O_EXCL never overwrites an entry already in the mirror. The file is created 0600 and gets
    // its real mode only after a full copy.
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
        // Partial writes are resumed. A write that returns zero counts as ENOSPC, so the loop
        // cannot spin.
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
    // Mode and times are applied only after a complete copy; the mask drops setuid, setgid and
    // sticky bits.
    if (ok) {
        ::fchmod(out, st.st_mode & 0777);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    // A failing close also fails the copy, but it never overwrites the error of an earlier
    // failure.
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // A partial copy is removed before the failure is reported.
    if (!ok) {
        ::unlink(to.constData());
        return fail(QStringLiteral("DOSYA KOPYALANAMADI: ") + shown(from) + QStringLiteral(" (") +
                    errorText(error) + QLatin1Char(')'));
    }
    return true;
}

// Each set-aside database is snapshotted into its mirror path, using the connection that
// connectionOf_ gives for its name. The loop stops at the first failure or stop request.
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
        // Busy and Failed both end the backup, with separate texts; only Failed carries the
        // store's message.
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
    // The chmod comes before listing, so a folder without read or search bits can still be listed.
    // Symbolic links are not entered, so nothing outside the tree changes.
    QDir dir(folder);
    for (const QString& sub :
         dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        openUp(dir.filePath(sub));
}

// A missing path is a no-op, and a file or symlink is unlinked. A folder is opened up first,
// because a folder without the owner's write bit would keep removeRecursively from deleting its
// entries.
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
// Holds the archive path as UTF-8 bytes with no line end, exactly as noteReservation writes it.
QString WorkFolder::reservationFile() const
{
    return path() + QStringLiteral("/arsiv");
}

// Starts from an empty folder. While a plan exists, remove() keeps the folder, so mkdir then fails
// and create returns false.
bool WorkFolder::create()
{
    remove();
    return ::mkdir(native(path()).constData(), 0700) == 0;
}

void WorkFolder::remove()
{
    // Originals a restore set aside stay while its plan is there: only the
    // plan's recovery lets them go.
    if (QFileInfo::exists(path() + QStringLiteral("/plan")))
        return;
    removeTree(path());
}

namespace {

// Puts the files of `aside` back in their places below `folder`, over what
// stands there now: the layout of a restore that wrote no plan.
void putBack(const QByteArray& aside, const QByteArray& folder)
{
    // Merges back: a folder onto an existing folder recurses, and anything else is renamed over
    // the target. A file never replaces a folder, and errors are ignored entry by entry.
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
        // A folder is renamed only when the target is missing or not a folder. rename refuses a
        // folder over a non-folder, which then stays aside.
        if (S_ISDIR(fromStat.st_mode) || ::lstat(to.constData(), &toStat) != 0 ||
            !S_ISDIR(toStat.st_mode))
            ::rename(from.constData(), to.constData());
    }
}

}  // namespace

QString WorkFolder::clearLeftovers(const QString& listFile)
{
    // A restore killed while it moved files in is finished or undone by its
    // plan.
    const restorejournal::Recovery recovery = restorejournal::recoverHoldingLock(programFolder_);
    // A stuck recovery returns its problem text and leaves everything else as it is.
    if (recovery.kind == restorejournal::Recovery::Stuck)
        return restorejournal::recoveryProblem(recovery);
    // An earlier version's restore wrote no plan; what it had set aside
    // goes back unless it had finished.
    if (recovery.kind == restorejournal::Recovery::Nothing &&
        !QFileInfo::exists(path() + QStringLiteral("/tamam")) && QFileInfo(aside()).isDir())
        putBack(native(aside()), native(programFolder_));

    QFile note(reservationFile());
    if (note.open(QIODevice::ReadOnly)) {
        const QString archive = QString::fromUtf8(note.readAll());
        note.close();
        // A list that is there but cannot be read may name the archive: it
        // is kept then.
        QList<records::Record> list;
        // Field 2 of a record holds the archive path. A list file that exists but cannot be read
        // counts as naming the archive.
        bool listed = QFileInfo::exists(listFile) && !records::read(listFile, &list);
        for (const records::Record& r : list)
            listed = listed || r.fields.value(2) == archive;
        // A target that is still away (an unplugged stick) keeps the note
        // for a later run.
        if (!archive.isEmpty() && !listed && !dropArchive(archive)) {
            removeAllButReservation();
            return QString();
        }
        // A listed archive was completed, so only its temporary folder goes and the archive itself
        // stays.
        if (!archive.isEmpty() && listed)
            removeTree(archiveTemporaryFolder(archive));
    }
    // Also removes the reservation note, unless a plan is present.
    remove();
    return QString();
}

// Truncate replaces any earlier note. fsync makes the note durable before true is returned, and
// any short write, flush or fsync failure gives false.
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

// A hidden sibling of the archive: "/m/b.tar" gives "/m/.b.tar.gecici".
QString archiveTemporaryFolder(const QString& archivePath)
{
    const QFileInfo info(archivePath);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".gecici");
}

// Returns true only when both the archive and its temporary folder are gone, so an archive that
// was already missing counts as dropped. A non-file at the archive path is not removed, and the
// result is then false.
bool dropArchive(const QString& archivePath)
{
    removeTree(archiveTemporaryFolder(archivePath));
    const QByteArray archive = native(archivePath);
    // The compression engine's own temporary file beside the archive: its
    // name and ".qora" with six letters or digits.
    const QFileInfo info(archivePath);
    const QString stem = info.fileName() + QStringLiteral(".qora");
    // The wildcard "?" matches any single character, so the six-character suffix is checked only
    // for its length.
    for (const QString& name :
         QDir(info.absolutePath())
             .entryList({stem + QStringLiteral("??????")}, QDir::Files | QDir::Hidden))
        ::unlink(native(info.absolutePath() + QLatin1Char('/') + name).constData());
    struct stat st {};
    if (::lstat(archive.constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(archive.constData());
    return ::lstat(archive.constData(), &st) != 0 && errno == ENOENT &&
           !QFileInfo::exists(archiveTemporaryFolder(archivePath));
}

// The note and the archive's traces stay while the archive or its temporary folder still exists;
// otherwise everything goes, the note included.
void WorkFolder::removeUnlessReserved()
{
    QFile note(reservationFile());
    QString archive;
    if (note.open(QIODevice::ReadOnly))
        archive = QString::fromUtf8(note.readAll());
    struct stat st {};
    if (!archive.isEmpty() && (::lstat(native(archive).constData(), &st) == 0 ||
                               QFileInfo::exists(archiveTemporaryFolder(archive))))
        removeAllButReservation();
    else
        remove();
}

void WorkFolder::removeAllButReservation()
{
    std::vector<QByteArray> names;
    int error = 0;
    if (!namesIn(native(path()), &names, &error))
        return;
    // Every entry except the reservation note is removed, including a plan.
    for (const QByteArray& entry : names)
        if (entry != "arsiv")
            removeTree(native(path()) + '/' + entry);
}

QString buildMirror(const QString& programFolder, const QString& mirror,
                    const QStringList& databases,
                    const std::function<QString(const QString& name)>& connectionOf,
                    const StopCheck& stop)
{
    // Any earlier mirror is removed first. mkdir then needs the parent folder to exist and creates
    // the mirror as 0700.
    removeTree(mirror);
    if (::mkdir(native(mirror).constData(), 0700) != 0)
        return QStringLiteral("YEDEKLEME İÇİN KLASÖR OLUŞTURULAMADI: ") + mirror +
               QStringLiteral(" (") + errorText(errno) + QLatin1Char(')');
    MirrorBuilder builder(databases, connectionOf, stop);
    // Thanks to the short-circuit, snapshots run only after the whole walk has succeeded.
    if (!builder.walk(native(programFolder), native(mirror), true) || !builder.snapshots())
        return builder.failure;
    return QString();
}

// ---- restore --------------------------------------------------------------

namespace {

// The names a restore never takes from an archive: the backup's own work
// folder, the temporary names of an extraction or a compression, and (at
// the top) the journals of the databases, which belong to the files they
// were written beside.
QString workingName(const QByteArray& entry, bool top, const QStringList& databases)
{
    // Returns the entry's name when the restore must refuse it, and an empty string otherwise.
    // Unlike the backup's journal check, database names match here regardless of case.
    const QString name = shown(entry);
    if (top && name == WorkFolder::name())
        return name;
    if (isExtractionLeftover(entry) ||
        (name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".gecici"))))
        return name;
    if (top) {
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            const QString s = QLatin1String(suffix);
            if (name.endsWith(s) && databases.contains(name.chopped(s.size()), Qt::CaseInsensitive))
                return name;
        }
    }
    return QString();
}

// Collects the moves of one restore in walk order, with the first failure text in `failure`. Paths
// in `moves` are relative to both the staging and the program folder.
class Planner {
public:
    Planner(const QByteArray& staging, const QByteArray& folder, const QStringList& databases)
        : staging_(staging),
          folder_(folder),
          databases_(databases)
    {}

    QString failure;
    QList<restorejournal::Move> moves;

    bool walk(const QByteArray& relative);

private:
    bool fail(const QString& text)
    {
        failure = text;
        return false;
    }
    void add(restorejournal::Move::Kind kind, const QByteArray& path)
    {
        restorejournal::Move m;
        m.kind = kind;
        m.path = path;
        moves << m;
    }

    QByteArray staging_;
    QByteArray folder_;
    QStringList databases_;
};

// An empty `relative` means the top of the staging tree.
bool Planner::walk(const QByteArray& relative)
{
    const bool top = relative.isEmpty();
    const QByteArray from = top ? staging_ : staging_ + '/' + relative;
    std::vector<QByteArray> names;
    int error = 0;
    if (!namesIn(from, &names, &error))
        return fail(QStringLiteral("KLASÖR OKUNAMADI: ") + shown(from));
    for (const QByteArray& entry : names) {
        const QByteArray path = top ? entry : relative + '/' + entry;
        // A working name in the archive fails the whole plan instead of being skipped.
        if (const QString working = workingName(entry, top, databases_); !working.isEmpty())
            return fail(QStringLiteral("YEDEKTE GERİ YÜKLENMEYECEK BİR ÇALIŞMA DOSYASI VAR: ") +
                        shown(path));
        const QByteArray source = staging_ + '/' + path;
        const QByteArray target = folder_ + '/' + path;
        struct stat fromStat {
        }, toStat{};
        if (::lstat(source.constData(), &fromStat) != 0)
            return fail(QStringLiteral("DOSYA OKUNAMADI: ") + shown(source));
        if (!S_ISDIR(fromStat.st_mode) && !S_ISREG(fromStat.st_mode))
            return fail(QStringLiteral("YEDEKTE DOSYA YA DA KLASÖR OLMAYAN BİR KAYIT VAR: ") +
                        shown(path));
        const bool present = ::lstat(target.constData(), &toStat) == 0;
        // A folder never replaces a file and a file never replaces a folder; either mismatch fails
        // the plan.
        if (present && S_ISDIR(fromStat.st_mode) != S_ISDIR(toStat.st_mode))
            return fail((S_ISDIR(fromStat.st_mode)
                             ? QStringLiteral("BİR DOSYANIN YERİNE KLASÖR KONAMAZ: ")
                             : QStringLiteral("BİR KLASÖRÜN YERİNE DOSYA KONAMAZ: ")) +
                        shown(target));
        // Only a folder that already exists is walked into. A folder missing from the target
        // becomes a single Adds move carrying its whole subtree.
        if (present && S_ISDIR(fromStat.st_mode)) {
            if (!walk(path))
                return false;
            continue;
        }
        // A database's journal goes aside before the database it belongs
        // to is replaced, so that it is never applied to the restored file.
        if (top && databases_.contains(shown(entry))) {
            for (const char* suffix : {"-journal", "-wal", "-shm"}) {
                // Each journal present beside the live database gets a SetsAside move listed
                // before the database's own move.
                const QByteArray journal = entry + suffix;
                struct stat st {};
                if (::lstat((folder_ + '/' + journal).constData(), &st) == 0)
                    add(restorejournal::Move::SetsAside, journal);
            }
        }
        // Replaces when something stands at the target, Adds otherwise.
        add(present ? restorejournal::Move::Replaces : restorejournal::Move::Adds, path);
    }
    return true;
}

}  // namespace

// On failure, `moves` is left untouched.
QString planRestore(const QString& staging, const QString& folder, const QStringList& databases,
                    QList<restorejournal::Move>* moves)
{
    Planner planner(native(staging), native(folder), databases);
    if (!planner.walk(QByteArray()))
        return planner.failure;
    *moves = planner.moves;
    return QString();
}

// Keeps every archived record in order, then adds each current record whose fields are new and
// whose field 2 names an existing file. Example: if "/m/b.tar" is missing, its current record is
// dropped. Duplicates compare by all fields.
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
    // The checks run in a fixed order, and only the first problem found is reported.
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("YOL \"/\" İLE BAŞLAMIYOR.");
    // The engines' own rule for path values, and beyond it what an option
    // string cannot carry: "<" and ">" end a tag, control characters.
    const QByteArray bytes = path.toUtf8();
    const protocol::PathCharacterFault fault =
        protocol::checkPathCharacters(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (fault.kind == protocol::PathCharacterFault::TooManyColons)
        return QStringLiteral("YOLDA BİRDEN ÇOK \":\" VAR.");
    bool control = false;
    // Only characters below 0x20 count as control characters here.
    for (const QChar c : path)
        control = control || c.unicode() < 0x20;
    if (fault.kind == protocol::PathCharacterFault::Forbidden || control)
        return QStringLiteral(
            "YOLDA KULLANILAMAYAN BİR KARAKTER VAR (< > \" * ? | YA DA DENETİM KARAKTERİ).");
    // Only a trailing blank is refused; blanks elsewhere pass.
    if (path.endsWith(QLatin1Char(' ')))
        return QStringLiteral("YOL BOŞLUKLA BİTİYOR.");
    return QString();
}

}  // namespace backup
