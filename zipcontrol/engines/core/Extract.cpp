// Extraction and test jobs: the central directory selects the entries, each
// entry is read from its local header, decrypted and inflated into a
// temporary file beside its final name, checked against its CRC-32 and size,
// and only then renamed into place. Nothing is written outside the
// destination: absolute names, ".." segments and paths through symbolic
// links are skipped.
#include "ArchiveWork.h"
#include "TempFiles.h"
#include "ZipFormat.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qzcore {

using namespace zip;

namespace {

constexpr size_t readChunk = 8192;  // archive bytes between two checkpoints
constexpr size_t writeChunk = 256 * 1024;
constexpr uint64_t directLimit = 256 * 1024;  // archive bytes of an entry done on one thread

struct Cancelled {};
struct DiskFull {};
struct ReadFailed {};

// Reads an entry's data ahead on a helper thread and decrypts it there, so
// that decryption, whose every byte waits for the one before, runs on the
// other core beside inflation. The worker thread alone calls the hooks.
class ReadAhead {
public:
    explicit ReadAhead(int fd) : fd_(fd)
    {
        for (auto& b : slots_)
            b.resize(slotSize);
    }
    ~ReadAhead()
    {
        if (!thread_.joinable())
            return;
        {
            std::unique_lock lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Streams [at, at + length), decrypted when a cipher is given.
    void begin(uint64_t at, uint64_t length, std::optional<Cipher> cipher)
    {
        if (!thread_.joinable())
            thread_ = std::thread([this] { produce(); });
        std::unique_lock lock(m_);
        idle_.wait(lock, [this] { return !busy_; });
        at_ = at;
        remaining_ = length;
        cipher_ = std::move(cipher);
        read_ = written_ = 0;
        holding_ = false;
        failed_ = false;
        active_ = true;
        lock.unlock();
        cv_.notify_all();
    }
    // The next piece of the range; false at its end. Throws ReadFailed.
    bool next(const unsigned char*& data, size_t& n)
    {
        std::unique_lock lock(m_);
        if (holding_) {
            ++read_;
            holding_ = false;
            cv_.notify_all();
        }
        cv_.wait(lock,
                 [this] { return read_ < written_ || failed_ || remaining_ == 0 || !active_; });
        if (read_ < written_) {
            holding_ = true;
            data = slots_[read_ % slots_.size()].data();
            n = sizes_[read_ % slots_.size()];
            return true;
        }
        if (failed_)
            throw ReadFailed{};
        return false;
    }
    // Drops what is left of the range.
    void finish()
    {
        std::unique_lock lock(m_);
        active_ = false;
        idle_.wait(lock, [this] { return !busy_; });
        holding_ = false;
    }

private:
    static constexpr size_t slotSize = 64 * 1024;

    void produce()
    {
        std::unique_lock lock(m_);
        for (;;) {
            cv_.wait(lock, [this] {
                return stop_ ||
                       (active_ && remaining_ > 0 && !failed_ && written_ - read_ < slots_.size());
            });
            if (stop_)
                return;
            busy_ = true;
            const uint64_t at = at_;
            const size_t n = size_t(std::min<uint64_t>(remaining_, slotSize));
            unsigned char* slot = slots_[written_ % slots_.size()].data();
            lock.unlock();
            const bool ok = readAt(fd_, slot, n, at);
            if (ok && cipher_)
                cipher_->decrypt(slot, n);
            lock.lock();
            busy_ = false;
            if (active_) {
                if (ok) {
                    sizes_[written_ % slots_.size()] = n;
                    ++written_;
                    at_ += n;
                    remaining_ -= n;
                } else {
                    failed_ = true;
                }
            }
            idle_.notify_all();
            cv_.notify_all();
        }
    }

    int fd_;
    std::array<std::vector<unsigned char>, 8> slots_;
    std::array<size_t, 8> sizes_{};
    std::mutex m_;
    std::condition_variable cv_, idle_;
    std::thread thread_;
    uint64_t at_ = 0, remaining_ = 0;
    std::optional<Cipher> cipher_;
    size_t read_ = 0, written_ = 0;
    bool holding_ = false, failed_ = false, active_ = false, busy_ = false, stop_ = false;
};

enum class Outcome {
    done,
    folder,
    unsafe,
    badPassword,
    unsupported,
    damaged,
    premature,
    cannotWrite
};

// Takes an entry's inflated data from the thread that inflates it and does
// the CRC-32 and the writing on a thread of its own, so that inflation never
// waits for either. Buffers go round in order; a failed write is reported at
// the next hand-over and at the end.
class WriteBehind {
public:
    WriteBehind()
    {
        for (auto& b : buffers_)
            b.resize(writeChunk);
    }
    ~WriteBehind()
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Starts an entry written to fd (negative: only its CRC is taken).
    void begin(int fd)
    {
        if (!thread_.joinable())
            thread_ = std::thread([this] { consume(); });
        drain();
        std::lock_guard lock(m_);
        fd_ = fd;
        crc_ = crc32(0, nullptr, 0);
        error_ = 0;
    }
    // The buffer to fill next, writeChunk bytes.
    unsigned char* buffer()
    {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return handed_ - written_ < buffers_.size(); });
        return buffers_[handed_ % buffers_.size()].data();
    }
    // Hands over the first n bytes of the buffer last returned. Throws the
    // failure of an earlier write.
    void hand(size_t n)
    {
        std::unique_lock lock(m_);
        check();
        sizes_[handed_ % buffers_.size()] = n;
        ++handed_;
        cv_.notify_all();
    }
    // Waits until everything handed over is written; the CRC-32 of it all.
    uint32_t finish()
    {
        drain();
        std::lock_guard lock(m_);
        check();
        return uint32_t(crc_);
    }
    // Waits until the thread is done with every buffer, whatever happened.
    void drain()
    {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return written_ == handed_; });
    }

private:
    void check() const
    {
        if (error_ == ENOSPC || error_ == EDQUOT)
            throw DiskFull{};
        if (error_ != 0)
            throw Outcome::cannotWrite;
    }
    void consume()
    {
        std::unique_lock lock(m_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || written_ < handed_; });
            if (stop_)
                return;
            const unsigned char* data = buffers_[written_ % buffers_.size()].data();
            const size_t n = sizes_[written_ % buffers_.size()];
            const int fd = fd_;
            const bool failed = error_ != 0;
            uLong crc = crc_;
            lock.unlock();
            crc = crc32(crc, data, uInt(n));
            int error = 0;
            if (fd >= 0 && !failed && !writeAll(fd, data, n))
                error = errno ? errno : EIO;
            lock.lock();
            crc_ = crc;
            if (error && !error_)
                error_ = error;
            ++written_;
            cv_.notify_all();
        }
    }

    std::array<std::vector<unsigned char>, 4> buffers_;
    std::array<size_t, 4> sizes_{};
    std::mutex m_;
    std::condition_variable cv_;
    std::thread thread_;
    size_t handed_ = 0, written_ = 0;
    int fd_ = -1;
    uLong crc_ = 0;
    int error_ = 0;
    bool stop_ = false;
};

class Dir {
public:
    explicit Dir(int fd = -1) : fd_(fd) {}
    ~Dir()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Dir(Dir&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Dir& operator=(Dir&& o) noexcept
    {
        std::swap(fd_, o.fd_);
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Splits an entry name into the segments of a path below the destination;
// false when the name is absolute or climbs out with "..".
bool safeSegments(const std::string& name, std::vector<std::string>& segments)
{
    segments.clear();
    if (name.empty() || name[0] == '/')
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        std::string seg = name.substr(start, slash - start);
        if (seg == "..")
            return false;
        if (!seg.empty() && seg != ".")
            segments.push_back(std::move(seg));
        start = slash + 1;
    }
    return true;
}

// Permission bits of an extracted file. A regular entry keeps its own (not
// set-user-ID, set-group-ID or sticky). Any other kind of entry, above all a
// symbolic link, is never made as what it was: it becomes a plain file that
// holds the entry's data (for a link, the text it pointed to), readable and
// neither executable nor writable by others, as a new file under the umask.
mode_t fileMode(const CentralEntry& e, mode_t umaskBits)
{
    if (!e.hasUnixMode())
        return 0644;
    const uint32_t type = e.unixMode() & S_IFMT;
    if (type != 0 && type != S_IFREG)
        return 0644 & ~umaskBits;
    return e.unixMode() & 0777;
}

// What one thread of the job needs for the entries it extracts.
struct Lane {
    explicit Lane(bool worker) : worker(worker) {}
    ~Lane()
    {
        ahead.reset();  // its thread reads the archive
        behind.reset();
        if (zInit)
            inflateEnd(&z);
    }
    const bool worker;  // the job's worker thread, which reports the read position
    z_stream z{};
    bool zInit = false;
    std::unique_ptr<ReadAhead> ahead;
    std::unique_ptr<WriteBehind> behind;
    std::vector<unsigned char> read, written;  // a direct entry's data, in and out
    std::vector<size_t> folders;               // folder entries whose times are set at the end
    size_t done = 0, unsafe = 0, badPassword = 0, unsupported = 0, damaged = 0, premature = 0,
           cannotWrite = 0;
};

// Entries are shared out between the job's worker thread and one more
// thread, so that two entries are inflated at once on a two-core machine.
class Extractor {
public:
    Extractor(const ExtractOptions& job, WorkHooks& hooks) : job_(job), hooks_(hooks) {}
    ~Extractor()
    {
        if (archive_ >= 0)
            ::close(archive_);
    }
    int run();

private:
    struct Stopped {};  // the other lane failed or was cancelled
    enum class DirState { ok, missing, unsafe, cannotWrite };
    DirState openFolder(const std::vector<std::string>& segments, size_t count, bool create,
                        Dir& out);
    Outcome entry(size_t index, const CentralEntry& e, Lane& lane);
    Outcome decode(const CentralEntry& e, int outFd, Lane& lane);
    void runLane(Lane& lane);
    void clearOnce(int folder);
    void dropOverwritten(std::vector<size_t>& chosen) const;
    void checkpoint()
    {
        if (stop_.load(std::memory_order_relaxed))
            throw Stopped{};
        if (!hooks_.checkpoint())
            throw Cancelled{};
    }
    void advanced(Lane& lane, uint64_t position)
    {
        uint64_t seen = position_.load(std::memory_order_relaxed);
        while (seen < position &&
               !position_.compare_exchange_weak(seen, position, std::memory_order_relaxed)) {
        }
        if (lane.worker)
            hooks_.readPosition(std::max(seen, position));
    }
    void read(void* buf, size_t n, uint64_t at, Lane& lane)
    {
        checkpoint();
        if (!readAt(archive_, buf, n, at))
            throw ReadFailed{};
        advanced(lane, at + n);
    }
    void fail(int code)
    {
        std::lock_guard lock(failM_);
        if (failure_ == 0)
            failure_ = code;
        stop_.store(true, std::memory_order_relaxed);
    }

    const ExtractOptions& job_;
    WorkHooks& hooks_;
    int archive_ = -1;
    uint64_t size_ = 0;
    Dir dest_;
    Directory dir_;
    std::vector<size_t> chosen_;  // entries of dir_
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> position_{0};
    std::mutex failM_;
    int failure_ = 0;
    std::mutex clearedM_;
    std::set<std::pair<dev_t, ino_t>> cleared_;  // folders rid of dead jobs' files
    mode_t umask_ = 022;
};

// The modification time of an entry for futimens, access time now.
void entryTimes(const CentralEntry& e, struct timespec times[2])
{
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    const time_t mtime = fromDos(e.stamp);
    times[1].tv_sec = mtime < 0 ? 0 : mtime;
    times[1].tv_nsec = mtime < 0 ? UTIME_NOW : 0;
}

Extractor::DirState Extractor::openFolder(const std::vector<std::string>& segments, size_t count,
                                          bool create, Dir& out)
{
    Dir cur(fcntl(dest_.get(), F_DUPFD_CLOEXEC, 0));
    if (cur.get() < 0)
        return DirState::cannotWrite;
    for (size_t i = 0; i < count; ++i) {
        const char* seg = segments[i].c_str();
        int fd = openat(cur.get(), seg, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            if (!create)
                return DirState::missing;
            if (mkdirat(cur.get(), seg, 0755) != 0 && errno != EEXIST)
                return DirState::cannotWrite;
            fd = openat(cur.get(), seg, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            struct stat st {};
            if (fstatat(cur.get(), seg, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                return DirState::unsafe;
            return DirState::cannotWrite;
        }
        cur = Dir(fd);
    }
    out = std::move(cur);
    return DirState::ok;
}

// Reads, decrypts and inflates one entry; writes the data to outFd unless it
// is negative (test). Never produces more than the declared size.
Outcome Extractor::decode(const CentralEntry& e, int outFd, Lane& lane)
{
    unsigned char h[localHeaderSize];
    if (uint64_t(e.localOffset) + localHeaderSize > size_)
        return Outcome::premature;
    read(h, sizeof h, e.localOffset, lane);
    if (get32(h) != localSignature)
        return Outcome::damaged;
    uint64_t at = uint64_t(e.localOffset) + localHeaderSize + get16(h + 26) + get16(h + 28);
    uint64_t remaining = e.compressedSize;
    if (at + remaining > size_)
        return Outcome::premature;
    if (e.method != methodStored && e.method != methodDeflated)
        return Outcome::unsupported;
    if (e.encrypted() && (e.flags & (1u << 6)))
        return Outcome::unsupported;  // strong encryption
    std::optional<Cipher> cipher;
    if (e.encrypted()) {
        if (remaining < encryptionHeaderSize)
            return Outcome::damaged;
        cipher.emplace(job_.password);
        unsigned char head[encryptionHeaderSize];
        read(head, sizeof head, at, lane);
        cipher->decrypt(head, sizeof head);
        const unsigned char check = (e.flags & flagDescriptor)
                                        ? static_cast<unsigned char>(get16(h + 10) >> 8)
                                        : static_cast<unsigned char>(e.crc >> 24);
        if (head[encryptionHeaderSize - 1] != check)
            return Outcome::badPassword;
        at += encryptionHeaderSize;
        remaining -= encryptionHeaderSize;
    }
    const Outcome broken = cipher ? Outcome::badPassword : Outcome::damaged;
    const bool stored = e.method == methodStored;
    if (stored && remaining != e.uncompressedSize)
        return Outcome::damaged;
    if (!stored) {
        if (!lane.zInit) {
            if (inflateInit2(&lane.z, -MAX_WBITS) != Z_OK)
                throw std::bad_alloc();
            lane.zInit = true;
        } else {
            inflateReset(&lane.z);
        }
    }
    z_stream& z = lane.z;
    // A small entry, while the other lane has entries of its own, is done
    // wholly on this thread: handing its few pieces to the reading and
    // writing threads would cost more than it saves.
    const bool direct = remaining <= directLimit && chosen_.size() > 1;
    uLong directCrc = crc32(0, nullptr, 0);
    if (!direct && !lane.behind)
        lane.behind = std::make_unique<WriteBehind>();
    WriteBehind* behind = direct ? nullptr : lane.behind.get();
    if (behind)
        behind->begin(outFd);
    struct Drain {  // the caller closes outFd once decode returns
        WriteBehind* w;
        ~Drain()
        {
            if (w)
                w->drain();
        }
    } drainWrites{behind};
    if (direct)
        lane.written.resize(writeChunk);
    unsigned char* out = direct ? lane.written.data() : behind->buffer();
    uint64_t produced = 0;
    size_t filled = 0;  // bytes of out not yet handed over
    bool ended = stored;
    auto flushOut = [&] {
        if (filled == 0)
            return;
        if (behind) {
            behind->hand(filled);
            out = behind->buffer();
        } else {
            directCrc = crc32(directCrc, out, uInt(filled));
            if (outFd >= 0 && !writeAll(outFd, out, filled)) {
                if (errno == ENOSPC || errno == EDQUOT)
                    throw DiskFull{};
                throw Outcome::cannotWrite;
            }
        }
        filled = 0;
    };
    // Takes `n` new bytes at the end of out; false when they pass the declared size.
    auto took = [&](size_t n) {
        if (produced + n > e.uncompressedSize)
            return false;
        produced += n;
        filled += n;
        if (filled == writeChunk)
            flushOut();
        return true;
    };
    if (direct) {
        lane.read.resize(size_t(remaining));
        if (remaining > 0 && !readAt(archive_, lane.read.data(), size_t(remaining), at))
            throw ReadFailed{};
        if (cipher)
            cipher->decrypt(lane.read.data(), size_t(remaining));
    } else {
        if (!lane.ahead)
            lane.ahead = std::make_unique<ReadAhead>(archive_);
        lane.ahead->begin(at, remaining, std::move(cipher));
    }
    struct Finish {
        ReadAhead* r;
        ~Finish()
        {
            if (r)
                r->finish();
        }
    } finishRange{direct ? nullptr : lane.ahead.get()};
    const unsigned char* piece;
    size_t pieceSize;
    bool readWhole = false;  // the direct entry's one piece has been taken
    auto nextPiece = [&] {
        if (!direct)
            return lane.ahead->next(piece, pieceSize);
        if (readWhole)
            return false;
        readWhole = true;
        piece = lane.read.data();
        pieceSize = lane.read.size();
        return true;
    };
    while (!(ended && !stored) && nextPiece()) {
        for (size_t off = 0; off < pieceSize && !(ended && !stored); off += readChunk) {
            const size_t n = std::min(readChunk, pieceSize - off);
            checkpoint();
            at += n;
            advanced(lane, at);
            if (stored) {
                size_t done = 0;
                while (done < n) {
                    const size_t k = std::min(n - done, writeChunk - filled);
                    std::memcpy(out + filled, piece + off + done, k);
                    if (!took(k))
                        return broken;
                    done += k;
                }
                continue;
            }
            z.next_in = const_cast<unsigned char*>(piece + off);
            z.avail_in = uInt(n);
            do {
                z.next_out = out + filled;
                z.avail_out = uInt(writeChunk - filled);
                const int rc = inflate(&z, Z_NO_FLUSH);
                if (rc == Z_STREAM_END)
                    ended = true;
                else if (rc != Z_OK && rc != Z_BUF_ERROR)
                    return broken;
                if (!took(writeChunk - filled - z.avail_out))
                    return broken;
            } while (!ended && (z.avail_in > 0 || z.avail_out == 0));
        }
    }
    flushOut();
    const uint32_t crc = behind ? behind->finish() : uint32_t(directCrc);
    if (!ended || produced != e.uncompressedSize || crc != e.crc)
        return broken;
    return Outcome::done;
}

Outcome Extractor::entry(size_t index, const CentralEntry& e, Lane& lane)
{
    if (job_.test) {  // nothing is written, so every name may be tested
        if (e.isFolder())
            return Outcome::folder;
        return decode(e, -1, lane);
    }
    std::vector<std::string> segments;
    if (!safeSegments(e.name, segments))
        return Outcome::unsafe;
    const bool create = job_.mode != ExtractionMode::freshen;
    if (e.isFolder() || segments.empty()) {
        if (!create || segments.empty())
            return Outcome::folder;
        Dir d;
        const bool existed = job_.mode == ExtractionMode::dontOverwrite &&
                             openFolder(segments, segments.size(), false, d) == DirState::ok;
        switch (openFolder(segments, segments.size(), true, d)) {
        case DirState::ok:
            break;
        case DirState::unsafe:
            return Outcome::unsafe;
        default:
            return Outcome::cannotWrite;
        }
        if (e.hasUnixMode())
            fchmod(d.get(), (e.unixMode() & 0777) | 0700);
        if (!existed)
            lane.folders.push_back(index);  // a folder left alone keeps its time too
        return Outcome::folder;
    }
    Dir parent;
    switch (openFolder(segments, segments.size() - 1, create, parent)) {
    case DirState::ok:
        break;
    case DirState::missing:
        return Outcome::done;  // freshen creates nothing
    case DirState::unsafe:
        return Outcome::unsafe;
    case DirState::cannotWrite:
        return Outcome::cannotWrite;
    }
    const std::string& leaf = segments.back();
    struct stat st {};
    const bool exists = fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return Outcome::cannotWrite;
    if (exists && job_.mode == ExtractionMode::dontOverwrite)
        return Outcome::done;
    if (job_.mode == ExtractionMode::freshen) {
        if (!exists || !S_ISREG(st.st_mode))
            return Outcome::done;
        if (toDos(st.st_mtime).packed() >= e.stamp.packed())
            return Outcome::done;
    }
    clearOnce(parent.get());
    std::string temp;
    const int fd = temp::createLocked(parent.get(), temp::extractionTempName, temp);
    if (fd < 0) {
        if (errno == ENOSPC || errno == EDQUOT)
            throw DiskFull{};
        return Outcome::cannotWrite;
    }
    Outcome result;
    try {
        result = decode(e, fd, lane);
    } catch (Outcome o) {
        result = o;
    } catch (...) {
        ::close(fd);
        unlinkat(parent.get(), temp.c_str(), 0);
        throw;
    }
    if (result == Outcome::done) {
        const mode_t mode = fileMode(e, umask_);
        struct timespec times[2];
        entryTimes(e, times);
        if (fchmod(fd, mode) != 0 || futimens(fd, times) != 0)
            result = Outcome::cannotWrite;
    }
    if (::close(fd) != 0 && result == Outcome::done)
        result = Outcome::cannotWrite;
    if (result == Outcome::done &&
        renameat(parent.get(), temp.c_str(), parent.get(), leaf.c_str()) != 0)
        result = Outcome::cannotWrite;
    if (result != Outcome::done)
        unlinkat(parent.get(), temp.c_str(), 0);
    return result;
}

// The first time the job writes into a folder, the files that dead jobs
// left there go; a running job's files are locked and stay.
void Extractor::clearOnce(int folder)
{
    struct stat st {};
    if (fstat(folder, &st) != 0)
        return;
    {
        std::lock_guard lock(clearedM_);
        if (!cleared_.insert({st.st_dev, st.st_ino}).second)
            return;
    }
    temp::clearDead(folder, temp::isExtractionTemp);
}

void Extractor::runLane(Lane& lane)
{
    CentralEntry e;
    try {
        for (;;) {
            if (stop_.load(std::memory_order_relaxed))
                return;
            const size_t i = next_.fetch_add(1, std::memory_order_relaxed);
            if (i >= chosen_.size())
                return;
            dir_.entry(chosen_[i], e);
            switch (entry(chosen_[i], e, lane)) {
            case Outcome::done:
                ++lane.done;
                break;
            case Outcome::folder:
                break;  // folders decide nothing about passwords or skipped files
            case Outcome::unsafe:
                ++lane.unsafe;
                break;
            case Outcome::badPassword:
                ++lane.badPassword;
                break;
            case Outcome::unsupported:
                ++lane.unsupported;
                break;
            case Outcome::damaged:
                ++lane.damaged;
                break;
            case Outcome::premature:
                ++lane.premature;
                break;
            case Outcome::cannotWrite:
                ++lane.cannotWrite;
                break;
            }
        }
    } catch (const Stopped&) {
    } catch (const Cancelled&) {
        fail(code::cancelled);
    } catch (const DiskFull&) {
        fail(code::unzipCannotWrite);
    } catch (const ReadFailed&) {
        fail(code::unzipPrematureEnd);  // the archive shrank or failed under us
    } catch (const std::bad_alloc&) {
        fail(code::unzipOutOfMemory);
    } catch (...) {
        fail(code::unzipSevereFormat);
    }
}

// Of files that land on the same path (the same name, or one spelled with
// "." or doubled slashes) the last in the directory wins, as if each were
// written in turn: the earlier ones are not extracted at all, so that the
// two lanes never race for one name.
void Extractor::dropOverwritten(std::vector<size_t>& chosen) const
{
    // The path a file entry lands on is its name, or, for a name spelled
    // with "." segments or doubled slashes, that name tidied (kept aside:
    // such names are rare, and a job may hold very many entries).
    std::map<size_t, std::string> tidied;  // position in chosen -> path
    std::vector<uint32_t> files;           // positions in chosen
    std::vector<std::string> segments;
    for (size_t k = 0; k < chosen.size(); ++k) {
        const std::string_view name = dir_.name(chosen[k]);
        if (name.empty() || name.back() == '/')
            continue;  // folders are made, never overwritten
        files.push_back(uint32_t(k));
        const std::string text(name);
        if (("/" + text).find("/./") == std::string::npos && text.find("//") == std::string::npos &&
            text.compare(0, 1, "/") != 0)
            continue;
        std::string path;
        if (safeSegments(text, segments))
            for (const auto& s : segments)
                path += (path.empty() ? "" : "/") + s;
        else
            path = text;  // skipped as unsafe anyway
        tidied.emplace(k, std::move(path));
    }
    auto pathOf = [&](uint32_t k) -> std::string_view {
        if (auto t = tidied.find(k); t != tidied.end())
            return t->second;
        return dir_.name(chosen[k]);
    };
    std::stable_sort(files.begin(), files.end(),
                     [&](uint32_t a, uint32_t b) { return pathOf(a) < pathOf(b); });
    std::vector<bool> dropped(chosen.size(), false);
    for (size_t i = 0; i + 1 < files.size(); ++i)
        if (pathOf(files[i]) == pathOf(files[i + 1]))
            dropped[files[i]] = true;  // a later one of the same path follows
    size_t kept = 0;
    for (size_t k = 0; k < chosen.size(); ++k)
        if (!dropped[k])
            chosen[kept++] = chosen[k];
    chosen.resize(kept);
}

int Extractor::run()
{
    // O_NONBLOCK: a pipe put at the path since validation must not block the job.
    archive_ = open(job_.archivePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (archive_ < 0)
        return code::unzipNoArchive;
    struct stat st {};
    if (fstat(archive_, &st) != 0 || !S_ISREG(st.st_mode))
        return code::unzipNoArchive;
    size_ = uint64_t(st.st_size);
    hooks_.archiveSize(size_);
    if (!hooks_.checkpoint())
        return code::cancelled;
    Directory& dir = dir_;
    switch (readCentralDirectory(archive_, size_, dir)) {
    case DirectoryStatus::ok:
        break;
    case DirectoryStatus::notZip:
        return code::unzipNoArchive;
    case DirectoryStatus::truncated:
        return code::unzipPrematureEnd;
    case DirectoryStatus::damaged:
        return code::unzipSevereFormat;
    case DirectoryStatus::unsupported:
        return code::unzipUnsupported;
    case DirectoryStatus::inconsistent:
    case DirectoryStatus::stopped:
        return code::unzipDamaged;
    }
    // Every local record must agree with its central record and stand apart
    // from the others, before anything is written.
    std::vector<LocalRecord> records;
    switch (
        checkLocalRecords(archive_, size_, dir, records, [this] { return hooks_.checkpoint(); })) {
    case DirectoryStatus::ok:
        break;
    case DirectoryStatus::stopped:
        return code::cancelled;
    case DirectoryStatus::truncated:
        return code::unzipPrematureEnd;
    default:
        return code::unzipDamaged;
    }
    std::vector<LocalRecord>().swap(records);  // not needed past the check
    hooks_.readPosition(size_);                // the directory sits at the end of the file
    position_.store(0, std::memory_order_relaxed);
    const std::string selection = job_.selection == "*.*" ? std::string("*") : job_.selection;
    std::vector<size_t> chosen;
    for (size_t i = 0; i < dir.size(); ++i)
        if (wildcardMatch(selection, std::string(dir.name(i)), true))
            chosen.push_back(i);
    if (chosen.empty())
        return code::unzipNoMatch;
    if (!job_.test)
        dropOverwritten(chosen);
    if (!job_.test) {
        dest_ = Dir(open(job_.destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dest_.get() < 0)
            return code::unzipCannotWrite;
    }
    chosen_ = std::move(chosen);
    umask_ = mode_t(currentUmask());
    Lane worker(true), helper(false);
    std::thread second;
    if (chosen_.size() > 1) {
        try {
            second = std::thread([&] { runLane(helper); });
        } catch (const std::system_error&) {
            // One thread does all the entries then.
        }
    }
    runLane(worker);
    if (second.joinable())
        second.join();
    // Writing into a folder changes its time, so folder times are set once
    // everything is in place, the deepest folders first.
    std::vector<size_t> folders = std::move(worker.folders);
    folders.insert(folders.end(), helper.folders.begin(), helper.folders.end());
    std::stable_sort(folders.begin(), folders.end(), [&dir](size_t a, size_t b) {
        const std::string_view x = dir.name(a), y = dir.name(b);
        return std::count(x.begin(), x.end(), '/') > std::count(y.begin(), y.end(), '/');
    });
    CentralEntry e;
    for (size_t i : folders) {
        dir.entry(i, e);
        std::vector<std::string> segments;
        Dir d;
        if (!safeSegments(e.name, segments) ||
            openFolder(segments, segments.size(), false, d) != DirState::ok)
            continue;
        struct timespec times[2];
        entryTimes(e, times);
        futimens(d.get(), times);
    }
    if (failure_ != 0)
        return failure_;
    const size_t done = worker.done + helper.done, unsafe = worker.unsafe + helper.unsafe;
    const size_t badPassword = worker.badPassword + helper.badPassword;
    const size_t unsupported = worker.unsupported + helper.unsupported,
                 damaged = worker.damaged + helper.damaged;
    const size_t premature = worker.premature + helper.premature,
                 cannotWrite = worker.cannotWrite + helper.cannotWrite;
    if (cannotWrite)
        return code::unzipCannotWrite;
    if (premature)
        return code::unzipPrematureEnd;
    if (damaged)
        return code::unzipFormat;
    if (badPassword)
        return done ? code::unzipWarning : code::unzipBadPassword;
    if (unsupported)
        return done ? code::unzipWarning : code::unzipUnsupported;
    if (unsafe)
        return done ? code::unzipWarning : code::unzipFormat;
    return code::ok;
}

}  // namespace

int extract(const ExtractOptions& job, WorkHooks& hooks)
{
    try {
        Extractor x(job, hooks);
        return x.run();
    } catch (const std::bad_alloc&) {
        return code::unzipOutOfMemory;
    }
}

}  // namespace qzcore
