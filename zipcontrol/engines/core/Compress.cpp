// Compression jobs: the selection is gathered from the source folder, the new
// archive is written as a temporary file (existing entries copied unchanged,
// selected files deflated or stored, optionally encrypted) and only a
// complete archive takes the place of the old one.
#include "ArchiveWork.h"
#include "TempFiles.h"
#include "ZipFormat.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qzcore {

using namespace zip;

namespace {

constexpr size_t ioChunk = 256 * 1024;
constexpr uint64_t checkpointEvery = 4 * 1024 * 1024;  // bytes of one file between checkpoints

struct Failure {
    int code;
};

// One selected file or folder. Kept small, since a job holds one per entry:
// where it lies on disk follows from the name (Compressor::openSource).
// Its entry name (relative, "/" separated; folders end in "/") lies in the
// compressor's names_, the names of all selected files one after another.
struct SourceFile {
    uint64_t nameAt = 0;
    uint32_t nameLength = 0;
    bool folder = false;
    bool present = false;  // the existing archive has an entry of this name
};

// Buffered writer over the temporary archive that can patch bytes already
// written and cut the file back to an earlier offset.
class Output {
public:
    explicit Output(int fd) : fd_(fd), buf_(1024 * 1024) {}
    uint64_t offset() const { return flushed_ + used_; }
    void write(const void* data, size_t n)
    {
        auto* p = static_cast<const unsigned char*>(data);
        while (n > 0) {
            if (used_ == buf_.size())
                flush();
            const size_t k = std::min(n, buf_.size() - used_);
            std::memcpy(buf_.data() + used_, p, k);
            used_ += k;
            p += k;
            n -= k;
        }
    }
    void write(const std::string& s) { write(s.data(), s.size()); }
    void flush()
    {
        if (used_ > 0 && !writeAll(fd_, buf_.data(), used_))
            throw Failure{code::zipWrite};
        flushed_ += used_;
        used_ = 0;
        // Start writing back to the disk now, so that the final fsync finds
        // little left to do.
        if (flushed_ - kicked_ >= 8 * 1024 * 1024) {
            sync_file_range(fd_, off_t(kicked_), off_t(flushed_ - kicked_), SYNC_FILE_RANGE_WRITE);
            kicked_ = flushed_;
        }
    }
    void patch(uint64_t at, const void* data, size_t n)
    {
        if (at >= flushed_ && at + n <= offset()) {
            std::memcpy(buf_.data() + (at - flushed_), data, n);
            return;
        }
        flush();
        if (pwrite(fd_, data, n, off_t(at)) != ssize_t(n))
            throw Failure{code::zipWrite};
    }
    void rewind(uint64_t at)
    {
        flush();
        if (ftruncate(fd_, off_t(at)) != 0 || lseek(fd_, off_t(at), SEEK_SET) < 0)
            throw Failure{code::zipWrite};
        flushed_ = at;
        kicked_ = std::min(kicked_, at);
    }

private:
    int fd_;
    std::vector<unsigned char> buf_;
    size_t used_ = 0;
    uint64_t flushed_ = 0;
    uint64_t kicked_ = 0;
};

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Paths at least this long are followed a folder at a time.
constexpr size_t longPath = 1024;

// Opens `relative` below the open folder `root` ("" is the folder itself).
// A long path is followed a folder at a time, without following links on the
// way, so that names longer than PATH_MAX are reached too.
int openBelow(int root, std::string_view relative, int flags)
{
    if (relative.size() < longPath)
        return openat(root, relative.empty() ? "." : std::string(relative).c_str(), flags);
    Fd dir(fcntl(root, F_DUPFD_CLOEXEC, 0));
    size_t start = 0;
    for (;;) {
        if (dir.get() < 0)
            return -1;
        const size_t slash = relative.find('/', start);
        const std::string segment(
            relative.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos || slash + 1 == relative.size())
            return openat(dir.get(), segment.c_str(), flags);
        dir.reset(
            openat(dir.get(), segment.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        start = slash + 1;
    }
}

// lstat() of `relative` below the open folder `root`.
bool statBelow(int root, std::string_view relative, struct stat& st)
{
    if (!relative.empty() && relative.back() == '/')
        relative.remove_suffix(1);
    if (relative.size() < longPath)
        return fstatat(root, relative.empty() ? "." : std::string(relative).c_str(), &st,
                       AT_SYMLINK_NOFOLLOW) == 0;
    const size_t slash = relative.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash + 1);
    Fd parent(openBelow(root, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string leaf(relative.substr(slash == std::string_view::npos ? 0 : slash + 1));
    return parent.get() >= 0 && fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool isHidden(const std::string& relative)
{
    size_t start = 0;
    while (start < relative.size()) {
        if (relative[start] == '.')
            return true;
        const size_t slash = relative.find('/', start);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return false;
}

bool matchesName(const std::string& pattern, const std::string& name)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    return wildcardMatch(pattern, name, false);
}

// Whether an open file still has the size and modification time it had when
// its reading began; a file written meanwhile is read again.
bool unchanged(int fd, const struct stat& before)
{
    struct stat now {};
    return fstat(fd, &now) == 0 && now.st_size == before.st_size &&
           now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

mode_t creationMode()
{
    return 0666 & ~mode_t(currentUmask());
}

// The central record of a file about to be written, from its status.
CentralEntry fileEntry(const CompressOptions& job, const std::string& name, const struct stat& st)
{
    const int level = std::clamp(job.level, 0, 9);
    CentralEntry e;
    e.madeBy = versionMadeBy;
    e.needed = versionNeeded;
    e.flags = uint16_t(nameFlags(name) | (job.password.empty() ? 0 : flagEncrypted));
    e.method = (level == 0 || st.st_size == 0) ? methodStored : methodDeflated;
    if (e.method == methodDeflated) {
        if (level == 1)
            e.flags |= flagDeflateMax | flagDeflateFast;
        else if (level == 2)
            e.flags |= flagDeflateFast;
        else if (level >= 8)
            e.flags |= flagDeflateMax;
    }
    e.stamp = toDos(st.st_mtime);
    e.externalAttributes = uint32_t(S_IFREG | (st.st_mode & 0777)) << 16;
    e.name = name;
    return e;
}

// Deflates the selected files on two threads at once, the job's worker and a
// helper, in archive order and in pieces: a file of up to one piece is
// deflated (and encrypted) whole, a larger one in pieces of pieceSize bytes
// that are deflated independently, each primed with the 32 KB before it as
// its dictionary and closed with a sync flush (the last one finished), so
// that the pieces joined in order are one deflate stream of the whole file.
// The helper works ahead of the worker within a bounded window; the worker
// writes the pieces in order and deflates the next ones itself whenever they
// are not taken yet, so neither core waits while there is work. At level 0
// the pieces are the file's own bytes, and the CRC-32 and the encryption of
// small files still run on both threads. An empty file, and any file not
// opened or read as planned, is left to the worker.
class PieceDeflater {
public:
    static constexpr size_t pieceSize = 1024 * 1024;
    static constexpr size_t dictionarySize = 32 * 1024;

    // A selected file opened for its pieces; closed with its last piece.
    struct Source {
        Fd fd;
        struct stat st {};
    };
    struct Piece {
        size_t file = 0;  // index into the files handed over
        std::shared_ptr<Source> source;
        uint64_t offset = 0, length = 0;
        bool last = true;  // the file's last (or only) piece
        bool claimed = false, ready = false;
        bool anomaly = false;  // not opened or read as planned: the worker redoes the file alone
        uint32_t crc = 0;      // of the piece's input
        std::string data;      // deflated bytes; a whole file with its password header, encrypted
        // The bytes before the piece it was primed with, and its own last
        // bytes as it read them: joined in order, each piece's dictionary
        // must be the previous piece's tail, or the stream is torn.
        std::string dictionary, tail;
        bool whole() const { return offset == 0 && last; }
    };

    PieceDeflater(const CompressOptions& job, WorkHooks& hooks,
                  std::vector<const SourceFile*> files,
                  std::function<int(const SourceFile&)> openSource)
        : job_(job),
          hooks_(hooks),
          files_(std::move(files)),
          openSource_(std::move(openSource)),
          level_(std::clamp(job.level, 0, 9))
    {
        if (!files_.empty()) {
            try {
                helper_ = std::thread([this] { helperRun(); });
            } catch (const std::system_error&) {
                // The worker deflates every piece itself then.
            }
        }
    }
    ~PieceDeflater()
    {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        if (helper_.joinable())
            helper_.join();
    }
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    // The next piece of file `file`, deflated. The worker calls it for the
    // files in order and for each file's pieces in order.
    Piece* next(size_t file)
    {
        std::unique_lock lock(m_);
        for (;;) {
            if (queue_.empty() && !planNext())
                return nullptr;
            Piece* p = queue_.front().get();
            if (p->file != file)
                return nullptr;  // not this file's: a caller's mistake
            if (p->ready)
                return p;
            Piece* work = p->claimed ? firstUnclaimed() : p;
            if (!work) {
                cv_.wait(lock);
                continue;
            }
            work->claimed = true;
            lock.unlock();
            deflatePiece(*work, mine_);
            lock.lock();
            settle(*work);
        }
    }
    // The worker has written the front piece.
    void done()
    {
        std::lock_guard lock(m_);
        buffered_ -= queue_.front()->data.size();
        queue_.pop_front();
        cv_.notify_all();
    }
    // Forgets what is left of file `file`.
    void drop(size_t file)
    {
        std::unique_lock lock(m_);
        while (!queue_.empty() && queue_.front()->file == file) {
            Piece* p = queue_.front().get();
            cv_.wait(lock, [&] { return !p->claimed || p->ready; });
            if (p->ready)
                buffered_ -= p->data.size();
            queue_.pop_front();
        }
        if (planFile_ == file && planSource_) {
            planSource_.reset();
            ++planFile_;
        }
        cv_.notify_all();
    }

private:
    static constexpr size_t windowPieces = 32;
    static constexpr uint64_t budget = 16 * 1024 * 1024;  // deflated bytes waiting for the worker

    // What one thread needs to deflate pieces.
    struct Work {
        ~Work()
        {
            if (zInit)
                deflateEnd(&z);
        }
        z_stream z{};
        bool zInit = false;
        std::vector<unsigned char> in;
        std::mt19937 random{std::random_device{}()};
    };

    // Under the lock: appends the next piece to the queue; false when every
    // file is planned.
    bool planNext()
    {
        if (!planSource_) {
            if (planFile_ >= files_.size())
                return false;
            auto source = std::make_shared<Source>();
            source->fd.reset(openSource_(*files_[planFile_]));
            // An empty file is read by the worker until its end: a file of
            // the kernel's reports its size as 0 and still has content.
            if (source->fd.get() < 0 || fstat(source->fd.get(), &source->st) != 0 ||
                !S_ISREG(source->st.st_mode) || source->st.st_size == 0) {
                auto p = std::make_unique<Piece>();
                p->file = planFile_++;
                p->anomaly = p->claimed = p->ready = true;
                queue_.push_back(std::move(p));
                return true;
            }
            posix_fadvise(source->fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
            planSource_ = std::move(source);
            planOffset_ = 0;
        }
        auto p = std::make_unique<Piece>();
        p->file = planFile_;
        p->source = planSource_;
        p->offset = planOffset_;
        const uint64_t size = uint64_t(planSource_->st.st_size);
        p->length = size - planOffset_ <= pieceSize ? size - planOffset_ : pieceSize;
        p->last = planOffset_ + p->length == size;
        planOffset_ += p->length;
        if (p->last) {
            planSource_.reset();
            ++planFile_;
        }
        queue_.push_back(std::move(p));
        return true;
    }
    // Under the lock: the first piece nobody deflates yet, planning one more
    // while the window has room.
    Piece* firstUnclaimed()
    {
        for (auto& p : queue_)
            if (!p->claimed)
                return p.get();
        if (queue_.size() >= windowPieces || buffered_ >= budget || !planNext())
            return nullptr;
        return queue_.back()->claimed ? nullptr : queue_.back().get();
    }
    void settle(Piece& p)
    {
        p.ready = true;
        buffered_ += p.data.size();
        cv_.notify_all();
    }

    void helperRun()
    {
        Work work;
        for (;;) {
            if (!hooks_.checkpoint())
                return;  // pauses here too; the worker sees the cancel itself
            Piece* p = nullptr;
            {
                std::unique_lock lock(m_);
                cv_.wait(lock,
                         [&] { return stop_ || (p = firstUnclaimed()) != nullptr || exhausted(); });
                if (stop_ || !p)
                    return;
                p->claimed = true;
            }
            deflatePiece(*p, work);
            std::lock_guard lock(m_);
            settle(*p);
        }
    }
    bool exhausted() const { return !planSource_ && planFile_ >= files_.size() && queue_.empty(); }

    // Outside the lock: reads and deflates one claimed piece.
    void deflatePiece(Piece& p, Work& w)
    {
        try {
            const uint64_t dict = std::min<uint64_t>(p.offset, dictionarySize);
            w.in.resize(size_t(dict + p.length));
            if (!readAt(p.source->fd.get(), w.in.data(), w.in.size(), p.offset - dict)) {
                p.anomaly = true;  // shorter than when it was opened
                return;
            }
            const unsigned char* data = w.in.data() + dict;
            p.crc = uint32_t(crc32(crc32(0, nullptr, 0), data, uInt(p.length)));
            p.dictionary.assign(reinterpret_cast<const char*>(w.in.data()), size_t(dict));
            if (!p.last) {
                const size_t keep = size_t(std::min<uint64_t>(p.length, dictionarySize));
                p.tail.assign(reinterpret_cast<const char*>(data) + p.length - keep, keep);
            }
            const bool encryptWhole = p.whole() && !job_.password.empty();
            const size_t head = encryptWhole ? encryptionHeaderSize : 0;
            p.data.assign(head, '\0');
            if (level_ == 0) {  // stored: the pieces are the file's bytes
                p.data.append(reinterpret_cast<const char*>(data), size_t(p.length));
            } else if (p.length > 0) {  // an empty file is stored
                if (!w.zInit) {
                    if (deflateInit2(&w.z, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
                        Z_OK) {
                        p.anomaly = true;
                        return;
                    }
                    w.zInit = true;
                }
                deflateReset(&w.z);
                if (dict > 0)
                    deflateSetDictionary(&w.z, w.in.data(), uInt(dict));
                p.data.resize(head + deflateBound(&w.z, uLong(p.length)) + 16);
                w.z.next_in = const_cast<unsigned char*>(data);
                w.z.avail_in = uInt(p.length);
                const int flush = p.last ? Z_FINISH : Z_SYNC_FLUSH;
                size_t used = head;
                for (;;) {
                    w.z.next_out = reinterpret_cast<unsigned char*>(p.data.data()) + used;
                    w.z.avail_out = uInt(p.data.size() - used);
                    const int rc = deflate(&w.z, flush);
                    used = p.data.size() - w.z.avail_out;
                    if (rc == Z_STREAM_ERROR) {
                        p.anomaly = true;
                        return;
                    }
                    if (flush == Z_FINISH ? rc == Z_STREAM_END
                                          : (w.z.avail_in == 0 && w.z.avail_out > 0))
                        break;
                    p.data.resize(p.data.size() + 64 * 1024);
                }
                p.data.resize(used);
            }
            if (encryptWhole) {
                for (size_t i = 0; i + 1 < encryptionHeaderSize; ++i)
                    p.data[i] = char(w.random());
                p.data[encryptionHeaderSize - 1] = char(p.crc >> 24);
                Cipher cipher(job_.password);
                cipher.encrypt(reinterpret_cast<unsigned char*>(p.data.data()), p.data.size());
            }
        } catch (const std::bad_alloc&) {
            p.data.clear();
            p.anomaly = true;
        }
    }

    const CompressOptions& job_;
    WorkHooks& hooks_;
    std::vector<const SourceFile*> files_;
    const std::function<int(const SourceFile&)> openSource_;
    const int level_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::unique_ptr<Piece>> queue_;  // planned and not yet written, in archive order
    uint64_t buffered_ = 0;
    bool stop_ = false;
    size_t planFile_ = 0;                 // the next file to plan pieces of
    std::shared_ptr<Source> planSource_;  // the file being planned, when inside one
    uint64_t planOffset_ = 0;
    Work mine_;  // the worker's
    std::thread helper_;
};

class Compressor {
public:
    Compressor(const CompressOptions& job, WorkHooks& hooks) : job_(job), hooks_(hooks) {}
    ~Compressor()
    {
        pre_.reset();
        if (zInit_)
            deflateEnd(&z_);
        if (!tempPath_.empty())
            unlink(tempPath_.c_str());
    }
    int run();

private:
    void checkpoint()
    {
        if (!hooks_.checkpoint())
            throw Failure{code::cancelled};
    }
    void readExisting();
    void gatherSelection();
    void walk(int folder, const std::string& relative, const std::string& pattern, bool matchAll);
    void writeArchive(const std::vector<size_t>& keep, const std::vector<const SourceFile*>& add,
                      const std::map<size_t, const SourceFile*>& replace);
    void copyEntry(size_t index, Output& out, CentralEntry& written);
    void addFolder(const SourceFile& f, Output& out, CentralEntry& written);
    bool addFile(const SourceFile& f, Output& out, CentralEntry& written);
    bool streamFile(int in, const struct stat& before, CentralEntry& e, Output& out, bool knownCrc,
                    PieceDeflater* pieces = nullptr);
    uint32_t crcOf(int in, uint64_t size);
    void putInPlace();

    const CompressOptions& job_;
    WorkHooks& hooks_;
    std::string archivePath_;  // the archive file itself, symbolic links followed
    Fd archive_;
    struct stat archiveStat_ {};
    bool archiveExists_ = false;
    bool archiveSeen_ = false;  // archiveStat_ holds the file at the archive path
    uint64_t archiveSize_ = 0;
    Directory existing_;                // the existing archive's directory
    std::vector<LocalRecord> records_;  // where each existing entry's local record lies
    std::string comment_;               // the archive comment, kept by every change
    std::vector<SourceFile> selected_;
    std::string names_;  // the entry names of selected_
    std::string_view nameOf(const SourceFile& f) const
    {
        return std::string_view(names_).substr(size_t(f.nameAt), f.nameLength);
    }
    void select(const std::string& name, bool folder)
    {
        selected_.push_back({names_.size(), uint32_t(name.size()), folder, false});
        names_ += name;
    }
    Fd selectionFolder_;         // where the selected files are on disk
    size_t relativeLength_ = 0;  // the part of every selected name that is not below that folder
    // A selected file opened for reading. O_NONBLOCK: a file turned into a
    // pipe since the walk must not block the job.
    int openSource(const SourceFile& f) const
    {
        return openBelow(selectionFolder_.get(), nameOf(f).substr(relativeLength_),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    bool statSource(const SourceFile& f, struct stat& st) const
    {
        if (f.nameLength < relativeLength_)  // a folder on the way to the selection
            return lstat((job_.sourceFolder + std::string(nameOf(f))).c_str(), &st) == 0;
        return statBelow(selectionFolder_.get(), nameOf(f).substr(relativeLength_), st);
    }
    std::string tempPath_;
    Fd temp_;  // the new archive, locked as this job's until it takes its place
    z_stream z_{};
    bool zInit_ = false;
    std::vector<unsigned char> in_, out_;
    std::string central_;  // the central headers of the entries written so far
    uint64_t centralCount_ = 0;
    std::mt19937 random_{std::random_device{}()};  // filler of the password headers
    std::unique_ptr<PieceDeflater> pre_;
    size_t preIndex_ = 0;  // the file addFile is at, counted in archive order
};

// The file an archive path names: a symbolic link there is followed to its
// target (also a target that does not exist yet), so that the new archive
// takes the target's place and the link stays a link.
std::string followLinks(const std::string& path)
{
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        std::string target(4096, '\0');
        const ssize_t n = readlink(p.c_str(), target.data(), target.size());
        if (n <= 0 || size_t(n) >= target.size())
            return p;
        target.resize(size_t(n));
        if (target[0] != '/')
            target = p.substr(0, p.rfind('/') + 1) + target;
        p = std::move(target);
    }
    return p;  // a loop: opening it fails
}

void Compressor::readExisting()
{
    archivePath_ = followLinks(job_.archivePath);
    const bool createNew = job_.mode == CompressionMode::createNew && !job_.deleteEntries;
    // Only a regular file is ever read, replaced or deleted: a pipe, a device,
    // a socket or a folder at the archive path ends the job untouched.
    const int refused = createNew ? code::zipCreate : code::zipReadSeek;
    struct stat st {};
    const bool there = lstat(archivePath_.c_str(), &st) == 0;
    if (there && !S_ISREG(st.st_mode))
        throw Failure{refused};
    if (createNew) {
        // The old archive stays until the new one takes its place; it is
        // never among the selected files.
        archiveStat_ = st;
        archiveSeen_ = there;
        return;
    }
    // O_NONBLOCK: a pipe put there since the check must not block the job.
    const int fd = open(archivePath_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return;
        throw Failure{code::zipReadSeek};
    }
    archive_.reset(fd);
    if (fstat(fd, &archiveStat_) != 0 || !S_ISREG(archiveStat_.st_mode))
        throw Failure{code::zipReadSeek};
    archiveExists_ = archiveSeen_ = true;
    archiveSize_ = uint64_t(archiveStat_.st_size);
    if (archiveSize_ == 0)
        return;  // an empty file is taken as an empty archive
    Directory dir;
    DirectoryStatus status = readCentralDirectory(fd, archiveSize_, dir);
    // Entries are copied only from an archive whose local records agree with
    // its directory and do not overlap.
    if (status == DirectoryStatus::ok)
        status = checkLocalRecords(fd, archiveSize_, dir, records_,
                                   [this] { return hooks_.checkpoint(); });
    switch (status) {
    case DirectoryStatus::ok:
        break;
    case DirectoryStatus::stopped:
        throw Failure{code::cancelled};
    case DirectoryStatus::truncated:
        throw Failure{code::zipUnexpectedEnd};
    default:
        throw Failure{code::zipSevereFormat};
    }
    comment_ = std::move(dir.comment);
    existing_ = std::move(dir);
}

void Compressor::walk(int folder, const std::string& relative, const std::string& pattern,
                      bool matchAll)
{
    checkpoint();
    DIR* dir = fdopendir(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        throw Failure{code::zipOpenSource};
    std::vector<std::string> files, folders;
    while (dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // vanished meanwhile
        if (S_ISREG(st.st_mode)) {
            if (archiveSeen_ && st.st_dev == archiveStat_.st_dev &&
                st.st_ino == archiveStat_.st_ino)
                continue;
            if (matchesName(pattern, name))
                files.push_back(name);
        } else if (S_ISDIR(st.st_mode) && job_.recurse) {
            folders.push_back(name);
        }
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const auto& name : files) {
        const std::string rel = relative + name;
        if (!job_.includeHidden && isHidden(rel))
            continue;
        select(rel, false);
    }
    for (const auto& name : folders) {
        const std::string rel = relative + name + "/";
        if (!job_.includeHidden && isHidden(rel))
            continue;
        Fd sub(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.get() < 0 && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP))
            continue;  // vanished or replaced since the folder was read
        if (sub.get() < 0)
            throw Failure{code::zipOpenSource};
        const size_t before = selected_.size();
        select(rel, true);
        walk(sub.get(), rel, pattern, matchAll);
        // A folder is stored when it holds selected files, or, when every
        // file is selected, also when it is empty.
        if (!matchAll && selected_.size() == before + 1) {
            names_.resize(size_t(selected_.back().nameAt));
            selected_.pop_back();
        }
    }
}

void Compressor::gatherSelection()
{
    std::string sel = job_.selection;
    std::string base = job_.sourceFolder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    std::string full = (!sel.empty() && sel[0] == '/') ? sel : base + sel;
    const size_t slash = full.rfind('/');
    const std::string folder = full.substr(0, slash + 1);
    const std::string pattern = full.substr(slash + 1);
    // Entry names are relative to the source folder; a selection outside it
    // is named relative to its own folder.
    std::string relative;
    if (folder.compare(0, base.size(), base) == 0)
        relative = folder.substr(base.size());
    // "sub/../../x*" leads out of the source folder: never store ".." in a name.
    if (("/" + relative).find("/../") != std::string::npos)
        relative.clear();
    if (!relative.empty() && !job_.includeHidden && isHidden(relative))
        return;
    selectionFolder_.reset(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (selectionFolder_.get() < 0 && (errno == ENOENT || errno == ENOTDIR))
        return;  // nothing there to select
    if (selectionFolder_.get() < 0)
        throw Failure{code::zipOpenSource};
    const bool matchAll = pattern == "*" || pattern == "*.*";
    // The folders on the way to a selection below the source folder are stored too.
    for (size_t p = relative.find('/'); p != std::string::npos; p = relative.find('/', p + 1))
        select(relative.substr(0, p + 1), true);
    const size_t prefixFolders = selected_.size();
    // A walked file lies below the selection's folder at its name after the
    // relative part, as walk() builds both.
    relativeLength_ = relative.size();
    walk(selectionFolder_.get(), relative, pattern, matchAll);
    if (selected_.size() == prefixFolders) {
        selected_.clear();
        names_.clear();
    }
    // Kept to the end of the job: no room left over from growing.
    selected_.shrink_to_fit();
    names_.shrink_to_fit();
}

void Compressor::putInPlace()
{
    const mode_t mode = archiveExists_ ? (archiveStat_.st_mode & 07777) : creationMode();
    if (chmod(tempPath_.c_str(), mode) != 0)
        throw Failure{code::zipTempFile};
    if (rename(tempPath_.c_str(), archivePath_.c_str()) == 0) {
        tempPath_.clear();
        return;
    }
    if (errno != EXDEV)
        throw Failure{code::zipCreate};
    // Another file system: copy beside the archive (the archive's name,
    // ".qora" and six letters or digits), then rename over it.
    const size_t slash = archivePath_.rfind('/');
    const std::string folder = archivePath_.substr(0, slash + 1);
    const std::string prefix = archivePath_.substr(slash + 1) + ".qora";
    Fd archiveFolder(
        open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (archiveFolder.get() < 0)
        throw Failure{code::zipCreate};
    temp::clearDead(archiveFolder.get(), [&prefix](std::string_view name) {
        return name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix &&
               temp::isArchiveTemp("qoratmp" + std::string(name.substr(prefix.size())));
    });
    std::string besideName;
    Fd to(temp::createLocked(
        archiveFolder.get(), [&prefix] { return prefix + temp::randomLetters(6, true); },
        besideName));
    if (to.get() < 0)
        throw Failure{code::zipCreate};
    const std::string beside = folder + besideName;
    Fd from(open(tempPath_.c_str(), O_RDONLY | O_CLOEXEC));
    bool ok = from.get() >= 0;
    std::vector<char> buf(ioChunk);
    while (ok) {
        const ssize_t r = read(from.get(), buf.data(), buf.size());
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            ok = r == 0;
            break;
        }
        ok = writeAll(to.get(), buf.data(), size_t(r));
    }
    ok = ok && fchmod(to.get(), mode) == 0 && fsync(to.get()) == 0;
    if (!ok || rename(beside.c_str(), archivePath_.c_str()) != 0) {
        unlink(beside.c_str());
        throw Failure{code::zipCreate};
    }
}

void Compressor::copyEntry(size_t index, Output& out, CentralEntry& written)
{
    // The local record goes over byte for byte, data descriptor included.
    existing_.entry(index, written);
    uint64_t at = written.localOffset;
    uint64_t length = records_[index].end - at;
    written.localOffset = out.offset();
    while (length > 0) {
        const size_t n = size_t(std::min<uint64_t>(length, in_.size()));
        if (!readAt(archive_.get(), in_.data(), n, at))
            throw Failure{code::zipReadSeek};
        out.write(in_.data(), n);
        at += n;
        length -= n;
    }
}

void Compressor::addFolder(const SourceFile& f, Output& out, CentralEntry& e)
{
    struct stat st {};
    const std::string name(nameOf(f));
    const bool known = statSource(f, st);
    e = CentralEntry{};
    e.madeBy = versionMadeBy;
    e.needed = versionNeeded;
    e.flags = nameFlags(name);
    e.method = methodStored;
    e.stamp = toDos(known ? st.st_mtime : time(nullptr));
    e.externalAttributes = (uint32_t(S_IFDIR | (known ? (st.st_mode & 0777) : 0755)) << 16) | 0x10;
    e.name = name;
    e.localOffset = out.offset();
    out.write(localHeader(e));
}

// Streams one file into the archive, deflated here or, with `pieces`, joined
// from the deflater's pieces of the file. Returns false, with nothing
// written, when the file changed while it was read (its size or time is not
// that of `before`, a piece was primed with other bytes than the previous
// piece read, or the CRC checked by the password header no longer holds) or
// a piece could not be made; the caller then reads it again here.
bool Compressor::streamFile(int in, const struct stat& before, CentralEntry& e, Output& out,
                            bool knownCrc, PieceDeflater* pieces)
{
    const uint64_t headerAt = out.offset();
    out.write(localHeader(e));
    std::unique_ptr<Cipher> cipher;
    uint64_t compressed = 0;
    if (!job_.password.empty()) {
        cipher = std::make_unique<Cipher>(job_.password);
        unsigned char head[encryptionHeaderSize];
        for (size_t i = 0; i + 1 < encryptionHeaderSize; ++i)
            head[i] = static_cast<unsigned char>(random_());
        head[encryptionHeaderSize - 1] = static_cast<unsigned char>(e.crc >> 24);
        cipher->encrypt(head, sizeof head);
        out.write(head, sizeof head);
        compressed += sizeof head;
    }
    auto emit = [&](unsigned char* data, size_t n) {
        if (cipher)
            cipher->encrypt(data, n);
        out.write(data, n);
        compressed += n;
    };
    uLong crc = crc32(0, nullptr, 0);
    uint64_t total = 0;
    std::string previousTail;  // the last bytes of the piece written before
    if (pieces) {
        for (bool last = false; !last;) {
            checkpoint();
            PieceDeflater::Piece* p = pieces->next(preIndex_);
            if (!p || p->anomaly || (p->offset > 0 && p->dictionary != previousTail)) {
                pieces->drop(preIndex_);
                out.rewind(headerAt);
                return false;
            }
            emit(reinterpret_cast<unsigned char*>(p->data.data()), p->data.size());
            crc = crc32_combine(crc, p->crc, z_off_t(p->length));
            total += p->length;
            last = p->last;
            previousTail = std::move(p->tail);
            pieces->done();
        }
    }
    // Without pieces the file is read and deflated here.
    if (!pieces && lseek(in, 0, SEEK_SET) < 0)
        throw Failure{code::zipOpenSource};
    const bool deflating = !pieces && e.method == methodDeflated;
    if (deflating)
        deflateReset(&z_);
    uint64_t sinceCheckpoint = 0;
    for (; !pieces;) {
        ssize_t r = read(in, in_.data(), in_.size());
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            throw Failure{code::zipOpenSource};
        total += uint64_t(r);
        crc = crc32(crc, in_.data(), uInt(r));
        if (!deflating) {
            emit(in_.data(), size_t(r));
        } else {
            z_.next_in = in_.data();
            z_.avail_in = uInt(r);
            const int flush = r == 0 ? Z_FINISH : Z_NO_FLUSH;
            int rc;
            do {
                z_.next_out = out_.data();
                z_.avail_out = uInt(out_.size());
                rc = deflate(&z_, flush);
                if (rc == Z_STREAM_ERROR)
                    throw Failure{code::zipOutOfMemory};
                emit(out_.data(), out_.size() - z_.avail_out);
            } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        }
        if (r == 0)
            break;
        sinceCheckpoint += uint64_t(r);
        if (sinceCheckpoint >= checkpointEvery) {
            sinceCheckpoint = 0;
            checkpoint();
        }
    }
    if (!unchanged(in, before) || (knownCrc && uint32_t(crc) != e.crc)) {
        out.rewind(headerAt);
        return false;
    }
    if (!e.zip64Local && (needsZip64(compressed) || needsZip64(total))) {
        // It grew past what its header has room for: again, with a ZIP64 record.
        out.rewind(headerAt);
        e.zip64Local = true;
        return false;
    }
    e.crc = uint32_t(crc);
    e.compressedSize = compressed;
    e.uncompressedSize = total;
    const std::string header = localHeader(e);  // the same length as the one written first
    out.patch(headerAt, header.data(), header.size());
    return true;
}

// The CRC-32 of a file's first `size` bytes, read before the file is
// written, since the password header carries its top byte.
uint32_t Compressor::crcOf(int in, uint64_t size)
{
    uLong crc = crc32(0, nullptr, 0);
    uint64_t at = 0, sinceCheckpoint = 0;
    while (at < size) {
        const size_t n = size_t(std::min<uint64_t>(size - at, in_.size()));
        const ssize_t r = pread(in, in_.data(), n, off_t(at));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;  // shorter now: the joined pieces will not match it
        crc = crc32(crc, in_.data(), uInt(r));
        at += uint64_t(r);
        sinceCheckpoint += uint64_t(r);
        if (sinceCheckpoint >= checkpointEvery) {
            sinceCheckpoint = 0;
            checkpoint();
        }
    }
    return uint32_t(crc);
}

// A file that may reach the classic limits, once compressed and encrypted,
// has its sizes in a ZIP64 record of its local header.
static bool mayNeedZip64(uint64_t size)
{
    return needsZip64(size + size / 128 + 1024);
}

// Writes one selected file; false when it vanished since the walk found it,
// and nothing was written.
bool Compressor::addFile(const SourceFile& f, Output& out, CentralEntry& e)
{
    struct Next {  // addFile always moves on to the next file, whatever happens
        size_t& index;
        ~Next() { ++index; }
    } next{preIndex_};
    const std::string name(nameOf(f));
    const bool encrypt = !job_.password.empty();
    if (PieceDeflater::Piece* p = pre_ ? pre_->next(preIndex_) : nullptr; p && !p->anomaly) {
        const std::shared_ptr<PieceDeflater::Source> source = p->source;
        e = fileEntry(job_, name, source->st);
        e.localOffset = out.offset();
        if (!p->whole()) {
            const uint64_t size = uint64_t(source->st.st_size);
            e.zip64Local = mayNeedZip64(size);
            if (encrypt)
                e.crc = crcOf(source->fd.get(), size);
            if (streamFile(source->fd.get(), source->st, e, out, encrypt, pre_.get()))
                return true;
            // Changed while it was read, or a piece failed: read again below.
        } else if (unchanged(source->fd.get(), source->st)) {
            e.crc = p->crc;
            e.compressedSize = p->data.size();
            e.uncompressedSize = p->length;
            e.zip64Local = needsZip64(e.compressedSize) || needsZip64(e.uncompressedSize);
            out.write(localHeader(e));
            out.write(p->data);
            pre_->done();
            return true;
        } else {
            pre_->drop(preIndex_);
        }
    } else if (p) {
        pre_->drop(preIndex_);
    }
    Fd in(openSource(f));
    if (in.get() < 0 && errno == ENOENT)
        return false;
    struct stat st {};
    if (in.get() < 0 || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw Failure{code::zipOpenSource};
    posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const int level = std::clamp(job_.level, 0, 9);
    // The password header carries the CRC's top byte, so an encrypted entry
    // needs its CRC before its data. A file that changes while it is read
    // (or grows past what its header has room for) is read again; one that
    // keeps changing cannot be read as one whole and fails the job.
    bool zip64 = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0 && fstat(in.get(), &st) != 0)
            throw Failure{code::zipOpenSource};
        e = fileEntry(job_, name, st);
        if (e.method == methodDeflated && !zInit_) {
            if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                throw Failure{code::zipOutOfMemory};
            zInit_ = true;
        }
        e.localOffset = out.offset();
        e.zip64Local = zip64 || mayNeedZip64(uint64_t(st.st_size));
        if (encrypt)
            e.crc = crcOf(in.get(), UINT64_MAX);
        if (streamFile(in.get(), st, e, out, encrypt))
            return true;
        zip64 = e.zip64Local;
    }
    throw Failure{code::zipOpenSource};
}

void Compressor::writeArchive(const std::vector<size_t>& keep,
                              const std::vector<const SourceFile*>& add,
                              const std::map<size_t, const SourceFile*>& replace)
{
    std::string folder = job_.tempFolder;
    if (folder.empty())
        folder = "/tmp/";
    if (folder.back() != '/')
        folder += '/';
    // What dead jobs left here goes first; a running job's file stays.
    Fd tempFolder(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (tempFolder.get() < 0)
        throw Failure{code::zipTempFile};
    temp::clearDead(tempFolder.get(), temp::isArchiveTemp);
    std::string name;
    const int fd = temp::createLocked(tempFolder.get(), temp::archiveTempName, name);
    if (fd < 0)
        throw Failure{code::zipTempFile};
    temp_.reset(fd);
    tempPath_ = folder + name;
    Output out(fd);
    in_.resize(ioChunk);
    out_.resize(ioChunk);
    std::vector<const SourceFile*> files;  // in the order addFile meets them
    for (size_t i : keep)
        if (auto r = replace.find(i); r != replace.end())
            files.push_back(r->second);
    for (const SourceFile* f : add)
        if (!f->folder)
            files.push_back(f);
    if (!files.empty())
        pre_ = std::make_unique<PieceDeflater>(
            job_, hooks_, std::move(files), [this](const SourceFile& f) { return openSource(f); });
    // Each entry's central header is kept as bytes once the entry is
    // written; room for them all, ZIP64 records of new entries aside.
    size_t room = 0;
    {
        CentralEntry kept;
        for (size_t i : keep) {
            existing_.entry(i, kept);
            room += centralHeaderSize + kept.name.size() + kept.extra.size() + kept.comment.size() +
                    4 + 3 * 8;
        }
    }
    for (const SourceFile* f : add)
        room += centralHeaderSize + f->nameLength;
    central_.reserve(room);
    auto written = [this](const CentralEntry& e) {
        central_ += centralHeader(e);
        ++centralCount_;
    };
    for (size_t i : keep) {
        CentralEntry e;
        auto r = replace.find(i);
        if (r == replace.end()) {
            checkpoint();
            copyEntry(i, out, e);
        } else {
            checkpoint();
            hooks_.fileBegins();
            // A file gone since the walk leaves its entry as it was.
            if (!addFile(*r->second, out, e))
                copyEntry(i, out, e);
        }
        written(e);
    }
    for (const SourceFile* f : add) {
        CentralEntry e;
        checkpoint();
        if (f->folder) {
            addFolder(*f, out, e);
        } else {
            hooks_.fileBegins();
            if (!addFile(*f, out, e))
                continue;
        }
        written(e);
    }
    const uint64_t dirOffset = out.offset();
    out.write(central_);
    const uint64_t dirSize = out.offset() - dirOffset;
    out.write(endRecords(centralCount_, dirSize, dirOffset, comment_));
    pre_.reset();
    out.flush();
    if (fsync(fd) != 0)
        throw Failure{code::zipWrite};
}

int Compressor::run()
{
    readExisting();
    if (job_.deleteEntries) {
        if (!archiveExists_)
            return code::zipMissingOrEmpty;
        std::vector<size_t> keep;
        for (size_t i = 0; i < existing_.size(); ++i) {
            checkpoint();
            if (!wildcardMatch(job_.selection, std::string(existing_.name(i)), false))
                keep.push_back(i);
        }
        if (keep.size() == existing_.size())
            return code::zipNothingToDo;
        hooks_.compressionBegins(0);
        writeArchive(keep, {}, {});
        putInPlace();
        return code::ok;
    }

    gatherSelection();
    // The selection by name, for the existing entries to find their files.
    std::vector<SourceFile*> byName;
    if (!existing_.empty()) {
        byName.reserve(selected_.size());
        for (auto& f : selected_)
            byName.push_back(&f);
        std::sort(byName.begin(), byName.end(),
                  [this](auto* a, auto* b) { return nameOf(*a) < nameOf(*b); });
    }
    std::vector<size_t> keep;
    std::map<size_t, const SourceFile*> replace;
    CentralEntry e;
    for (size_t i = 0; i < existing_.size(); ++i) {
        existing_.entry(i, e);
        keep.push_back(i);
        auto at = std::lower_bound(
            byName.begin(), byName.end(), e.name,
            [this](const SourceFile* f, const std::string& n) { return nameOf(*f) < n; });
        if (at == byName.end() || nameOf(**at) != e.name)
            continue;
        SourceFile* f = *at;
        f->present = true;
        if (f->folder)
            continue;
        if (job_.mode == CompressionMode::add || job_.mode == CompressionMode::createNew) {
            replace.emplace(i, f);
            continue;
        }
        struct stat st {};
        if (statSource(*f, st) && toDos(st.st_mtime).packed() > e.stamp.packed())
            replace.emplace(i, f);
    }
    std::vector<const SourceFile*> add;
    if (job_.mode != CompressionMode::freshen) {
        for (const auto& f : selected_)
            if (!f.present)
                add.push_back(&f);
    }
    uint32_t files = uint32_t(replace.size());
    for (const SourceFile* f : add)
        files += f->folder ? 0 : 1;
    if (files == 0 && add.empty())
        return code::zipNothingToDo;
    hooks_.compressionBegins(files);
    writeArchive(keep, add, replace);
    putInPlace();
    return code::ok;
}

}  // namespace

int compress(const CompressOptions& job, WorkHooks& hooks)
{
    try {
        Compressor c(job, hooks);
        return c.run();
    } catch (const Failure& f) {
        return f.code;
    } catch (const std::bad_alloc&) {
        return code::zipOutOfMemory;
    }
}

}  // namespace qzcore
