/*
 * Journals a restore into a program folder so that an interrupted one can be finished or rolled
 * back. Folders derives the paths inside a work folder: a staging folder holding restored entries,
 * an aside folder receiving the originals, the plan listing the moves, and a done marker. The plan
 * must be written with writePlan before carryOut moves originals aside and staged entries into
 * place and then writes the done marker; on any failure undo reverses the moves in reverse order.
 * recover takes an exclusive flock on the program folder and then finishes a committed restore or
 * undoes an uncommitted one.
 */
#include "RestoreJournal.h"

#include "SystemError.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace restorejournal {

namespace {

// The failure text carryOut answers when beforeMove stops it.
const QString kStopped = QStringLiteral("İŞLEM İPTAL EDİLDİ.");

bool exists(const QByteArray& path)
{
    struct stat st {};
    // lstat, so a symbolic link counts as present even when it dangles and is never followed.
    return ::lstat(path.constData(), &st) == 0;
}

QString shown(const QByteArray& path)
{
    return QFile::decodeName(path);
}

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "a/b/c" gives "a/b"; a path with its only slash at the front, or with no slash at all, gives
    // "/".
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// Makes `folder` and the folders above it, each closed to others.
bool makeFolders(const QByteArray& folder)
{
    if (exists(folder))
        return true;
    if (!makeFolders(parentOf(folder)))
        return false;
    // EEXIST is accepted so a folder that appears between the check and mkdir is not a failure.
    return ::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST;
}

bool syncPath(const QByteArray& path, int flags)
{
    // Directories are opened O_RDONLY|O_DIRECTORY so fsync makes the renames inside them durable.
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

int openUpEntry(const char* path, const struct stat* st, int type, FTW*)
{
    // First walk: gives the owner full rights on every folder, including unreadable ones
    // (FTW_DNR), so the removing walk can enter and empty them.
    if (type == FTW_D || type == FTW_DNR)
        ::chmod(path, (st->st_mode & 07777) | 0700);
    return 0;
}

int removeEntry(const char* path, const struct stat*, int type, FTW*)
{
    // The removing walk runs with FTW_DEPTH, so each folder comes after its contents (FTW_DP);
    // returning 0 keeps walking past failures.
    if (type == FTW_DP || type == FTW_D || type == FTW_DNR)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

// Removes a file or a whole tree, never following a symbolic link.
void removeTree(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.constData());
        return;
    }
    ::nftw(path.constData(), openUpEntry, 16, FTW_PHYS);
    ::nftw(path.constData(), removeEntry, 16, FTW_PHYS | FTW_DEPTH);
}

// Takes a restored entry out of the program folder: back into the staging
// folder, or when that name is taken, gone.
void takeOut(const QByteArray& entry, const QByteArray& staged)
{
    // When the staging name is free, the entry is renamed back there, its parent folders made
    // first, so its content is kept.
    if (!exists(staged) && makeFolders(parentOf(staged)) &&
        ::rename(entry.constData(), staged.constData()) == 0)
        return;
    removeTree(entry);
}

bool readPlan(const QByteArray& path, QList<Move>* moves)
{
    QFile file(shown(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // Without a final newline, an empty file is an empty plan; anything else counts as unreadable.
    if (!bytes.endsWith('\n'))
        return bytes.isEmpty();
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        // Each line is a kind character, a space and the hex-encoded path; any other shape makes
        // the whole plan unreadable.
        if (line.size() < 3 || line[1] != ' ' ||
            (line[0] != Move::Adds && line[0] != Move::Replaces && line[0] != Move::SetsAside))
            return false;
        Move m;
        m.kind = Move::Kind(line[0]);
        m.path = QByteArray::fromHex(line.mid(2));
        // Empty and absolute paths and these ".." forms make the plan unreadable.
        if (m.path.isEmpty() || m.path.startsWith('/') || m.path.contains("/../") ||
            m.path.startsWith("../") || m.path == "..")
            return false;
        moves->append(m);
    }
    return true;
}

// Clears the restore's part of the work folder, and the work folder when
// nothing else is left in it.
void clearRestore(const Folders& f)
{
    // The final rmdir succeeds only when the work folder is empty.
    removeTree(f.staging);
    removeTree(f.aside);
    ::unlink(f.done.constData());
    ::unlink(f.plan.constData());
    ::rmdir(f.work.constData());
}

}  // namespace

Folders::Folders(const QString& programFolder)
    : program(QFile::encodeName(programFolder)),
      work(program + '/' + QFile::encodeName(workFolderName())),
      staging(work + "/geri"),
      aside(work + "/eski"),
      plan(work + "/plan"),
      done(work + "/tamam")
{}

bool writePlan(const Folders& f, const QList<Move>& moves)
{
    QByteArray bytes;
    for (const Move& m : moves)
        bytes += char(m.kind) + QByteArray(" ") + m.path.toHex() + '\n';
    // Written beside the plan and renamed over it, so the plan file is either the previous one or
    // complete.
    const QByteArray temporary = f.plan + ".yeni";
    const int fd =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // An interrupted write is retried; a zero-byte write ends the loop as a failure, so it
        // cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    // fsync comes before the rename so the renamed file has its content on disk; the folder sync
    // afterwards makes the rename itself durable.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), f.plan.constData()) == 0;
    if (!ok) {
        ::unlink(temporary.constData());
        return false;
    }
    syncPath(f.work, O_RDONLY | O_DIRECTORY);
    return true;
}

QString carryOut(const Folders& f, const QList<Move>& moves,
                 const std::function<bool(int index)>& beforeMove)
{
    QString failure;
    for (int i = 0; i < moves.size() && failure.isEmpty(); ++i) {
        // beforeMove gets each move's index before it is made; answering false stops with kStopped
        // and the moves so far are undone below.
        if (beforeMove && !beforeMove(i)) {
            failure = kStopped;
            break;
        }
        const Move& m = moves[i];
        const QByteArray target = f.program + '/' + m.path;
        const QByteArray staged = f.staging + '/' + m.path;
        const QByteArray away = f.aside + '/' + m.path;
        // Replaces and SetsAside move an existing original into the aside folder; a missing target
        // has nothing to keep.
        if (m.kind != Move::Adds && exists(target)) {
            if (!makeFolders(parentOf(away)) ||
                ::rename(target.constData(), away.constData()) != 0) {
                failure = QStringLiteral("DOSYA YERİNE KONAMADI: ") + shown(target) +
                          QStringLiteral(" (") + syserr::cause(errno) + QLatin1Char(')');
                break;
            }
        }
        // Adds and Replaces rename the staged entry into place; SetsAside only removes the
        // original.
        if (m.kind != Move::SetsAside && ::rename(staged.constData(), target.constData()) != 0)
            failure = QStringLiteral("DOSYA YERİNE KONAMADI: ") + shown(target) +
                      QStringLiteral(" (") + syserr::cause(errno) + QLatin1Char(')');
    }
    if (failure.isEmpty()) {
        // The done marker is the commit point recover checks; it is created only after the program
        // folder is synced, so its presence means every move is on disk.
        syncPath(f.program, O_RDONLY | O_DIRECTORY);
        const int fd =
            ::open(f.done.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
            syncPath(f.work, O_RDONLY | O_DIRECTORY);
            return QString();
        }
        failure = QStringLiteral("GERİ YÜKLEME İŞARETİ YAZILAMADI: ") + shown(f.done);
    }
    // The plan is deleted only when every original is back; otherwise it stays so a later recover
    // can try again.
    const QStringList stuck = undo(f, moves);
    if (stuck.isEmpty())
        ::unlink(f.plan.constData());
    else
        failure += QStringLiteral("\nESKİ HALİNE GETİRİLEMEYEN DOSYALAR: ") +
                   stuck.join(QStringLiteral(", "));
    return failure;
}

QStringList undo(const Folders& f, const QList<Move>& moves)
{
    QStringList stuck;
    // Newest move first, so a path moved more than once is restored in the right order.
    for (qsizetype i = moves.size() - 1; i >= 0; --i) {
        const Move& m = moves[i];
        const QByteArray target = f.program + '/' + m.path;
        const QByteArray staged = f.staging + '/' + m.path;
        const QByteArray away = f.aside + '/' + m.path;
        // An entry in the aside folder means this restore moved the original away.
        const bool original = exists(away);
        // For Adds, a staged entry still present means its rename never happened, so whatever
        // stands at the target is left alone.
        if (m.kind == Move::Adds || original) {
            // What stands in the original's place now came with the restore
            // (or, for a journal, after it): it goes.
            if (exists(target) && (m.kind != Move::Adds || !exists(staged)))
                takeOut(target, staged);
        }
        // Each original that cannot be renamed back is listed by its program-folder path.
        if (original && ::rename(away.constData(), target.constData()) != 0)
            stuck << shown(target);
    }
    syncPath(f.program, O_RDONLY | O_DIRECTORY);
    return stuck;
}

// The caller must hold the program folder's lock, as recover does; with no plan the default
// Recovery is answered.
Recovery recoverHoldingLock(const QString& programFolder)
{
    const Folders f(programFolder);
    Recovery r;
    if (!exists(f.plan))
        return r;
    QList<Move> moves;
    if (!readPlan(f.plan, &moves)) {
        r.kind = Recovery::Stuck;
        r.stuck << shown(f.plan);
        return r;
    }
    // The done marker exists, so the restore was committed: only the work files are cleared.
    if (exists(f.done)) {
        r.kind = Recovery::Completed;
        clearRestore(f);
        return r;
    }
    // No done marker: the restore is undone; with stuck files the work folder stays for a later
    // attempt.
    r.stuck = undo(f, moves);
    if (!r.stuck.isEmpty()) {
        r.kind = Recovery::Stuck;
        return r;
    }
    r.kind = Recovery::RolledBack;
    clearRestore(f);
    return r;
}

Recovery recover(const QString& programFolder)
{
    const Folders f(programFolder);
    if (!exists(f.plan))
        return {};
    // The lock is taken on the program folder itself and released when this descriptor is closed.
    const int fd = ::open(f.program.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // A yedekle that holds the lock is moving files right now (or shows
    // what went wrong): this start waits for nothing and says so.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        Recovery busy;
        busy.kind = Recovery::Busy;
        return busy;
    }
    const Recovery r = recoverHoldingLock(programFolder);
    ::close(fd);
    return r;
}

QString recoveryProblem(const Recovery& r)
{
    // Only Busy and Stuck give a message; every other kind gives an empty text.
    if (r.kind == Recovery::Busy)
        return QStringLiteral("YEDEKLEME ÜNİTESİ BU KLASÖRDE BİR GERİ YÜKLEME YAPIYOR. GERİ "
                              "YÜKLEME BİTİNCE PROGRAMI TEKRAR AÇIN.");
    if (r.kind != Recovery::Stuck)
        return QString();
    return QStringLiteral("YARIDA KALAN GERİ YÜKLEME GERİ ALINIRKEN BAZI DOSYALAR YERİNE "
                          "KONAMADI. DOSYALAR ") +
           workFolderName() + QStringLiteral("/eski KLASÖRÜNDE DURUYOR: ") +
           r.stuck.join(QStringLiteral(", "));
}

}  // namespace restorejournal
