// Compression jobs: the selection is gathered from the source folder, the new
// archive is written as a temporary file (existing entries copied unchanged,
// selected files deflated or stored, optionally encrypted) and only a
// complete archive takes the place of the old one.
#include "ArchiveWork.h"
#include "ZipFormat.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qzcore {

using namespace zip;

namespace {

constexpr size_t ioChunk = 256 * 1024;
constexpr uint64_t classicLimit = 0xffffffffull;
constexpr uint64_t checkpointEvery = 4 * 1024 * 1024;  // bytes of one file between checkpoints

struct Failure {
    int code;
};

struct SourceFile {
    std::string entryName;  // relative, "/" separated; folders end in "/"
    std::string path;       // absolute path on disk (files only)
    bool folder = false;
};

// Buffered writer over the temporary archive that can patch bytes already
// written and cut the file back to an earlier offset.
class Output {
public:
    explicit Output(int fd) : fd_(fd), buf_(1024 * 1024) {}
    uint64_t offset() const { return flushed_ + used_; }
    void write(const void* data, size_t n) {
        auto* p = static_cast<const unsigned char*>(data);
        while (n > 0) {
            if (used_ == buf_.size()) flush();
            const size_t k = std::min(n, buf_.size() - used_);
            std::memcpy(buf_.data() + used_, p, k);
            used_ += k;
            p += k;
            n -= k;
        }
    }
    void write(const std::string& s) { write(s.data(), s.size()); }
    void flush() {
        if (used_ > 0 && !writeAll(fd_, buf_.data(), used_)) throw Failure{code::zipWrite};
        flushed_ += used_;
        used_ = 0;
        // Start writing back to the disk now, so that the final fsync finds
        // little left to do.
        if (flushed_ - kicked_ >= 8 * 1024 * 1024) {
            sync_file_range(fd_, off_t(kicked_), off_t(flushed_ - kicked_), SYNC_FILE_RANGE_WRITE);
            kicked_ = flushed_;
        }
    }
    void patch(uint64_t at, const void* data, size_t n) {
        if (at >= flushed_ && at + n <= offset()) {
            std::memcpy(buf_.data() + (at - flushed_), data, n);
            return;
        }
        flush();
        if (pwrite(fd_, data, n, off_t(at)) != ssize_t(n)) throw Failure{code::zipWrite};
    }
    void rewind(uint64_t at) {
        flush();
        if (ftruncate(fd_, off_t(at)) != 0 || lseek(fd_, off_t(at), SEEK_SET) < 0) throw Failure{code::zipWrite};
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
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

bool isHidden(const std::string& relative) {
    size_t start = 0;
    while (start < relative.size()) {
        if (relative[start] == '.') return true;
        const size_t slash = relative.find('/', start);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return false;
}

bool matchesName(const std::string& pattern, const std::string& name) {
    if (pattern == "*.*" || pattern == "*") return true;
    return wildcardMatch(pattern, name, false);
}

mode_t creationMode() {
    // The umask as the kernel reports it, without changing it for other threads.
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned m;
            if (std::sscanf(line, "Umask: %o", &m) == 1) {
                mask = mode_t(m);
                break;
            }
        }
        std::fclose(f);
    }
    return 0666 & ~mask;
}

// The central record of a file about to be written, from its status.
CentralEntry fileEntry(const CompressOptions& job, const std::string& name, const struct stat& st) {
    const int level = std::clamp(job.level, 0, 9);
    CentralEntry e;
    e.madeBy = versionMadeBy;
    e.needed = versionNeeded;
    e.flags = uint16_t((isPlainAscii(name) ? 0 : flagUtf8) | (job.password.empty() ? 0 : flagEncrypted));
    e.method = (level == 0 || st.st_size == 0) ? methodStored : methodDeflated;
    if (e.method == methodDeflated) {
        if (level == 1) e.flags |= flagDeflateMax | flagDeflateFast;
        else if (level == 2) e.flags |= flagDeflateFast;
        else if (level >= 8) e.flags |= flagDeflateMax;
    }
    e.stamp = toDos(st.st_mtime);
    e.externalAttributes = uint32_t(S_IFREG | (st.st_mode & 0777)) << 16;
    e.name = name;
    return e;
}

// Compresses (and encrypts) small files ahead of the worker thread on a
// second thread, in archive order, into memory of bounded size; the worker
// writes them out when it reaches them and compresses everything else
// itself, so both cores deflate at once.
class Precompressor {
public:
    struct Slot {
        std::atomic<int> owner{0};  // 0 nobody yet, 1 this thread, 2 the worker
        bool ready = false;         // under the mutex
        bool declined = false;      // larger than a small file: the worker does it
        bool vanished = false;      // gone since the walk found it: skipped
        int failure = 0;
        struct stat st {};
        uint32_t crc = 0;
        uint64_t size = 0;
        std::string data;  // password header and compressed bytes, encrypted
    };

    Precompressor(const CompressOptions& job, WorkHooks& hooks, std::vector<const SourceFile*> files)
        : job_(job), hooks_(hooks), files_(std::move(files)), slots_(files_.size()) {
        if (!files_.empty()) thread_ = std::thread([this] { run(); });
    }
    ~Precompressor() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (zInit_) deflateEnd(&z_);
    }
    // The worker reaches file i: nullptr when it compresses the file itself,
    // else the finished slot. Throws the failure of a file that could not be read.
    Slot* claim(size_t i) {
        Slot& s = slots_[i];
        int expected = 0;
        if (s.owner.compare_exchange_strong(expected, 2)) return nullptr;
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return s.ready || stop_; });
        if (!s.ready || s.declined) return nullptr;
        if (s.failure) throw Failure{s.failure};
        return &s;
    }
    void release(size_t i) {
        std::lock_guard lock(m_);
        buffered_ -= slots_[i].data.size();
        std::string().swap(slots_[i].data);
        cv_.notify_all();
    }

private:
    static constexpr uint64_t smallFile = 4 * 1024 * 1024;
    static constexpr uint64_t budget = 32 * 1024 * 1024;  // compressed bytes waiting

    void run() {
        std::vector<unsigned char> in(ioChunk), out(ioChunk);
        for (size_t i = 0; i < files_.size(); ++i) {
            {
                std::unique_lock lock(m_);
                cv_.wait(lock, [&] { return stop_ || buffered_ < budget; });
                if (stop_) return;
            }
            if (!hooks_.checkpoint()) return;  // pauses here too; the worker sees the cancel itself
            Slot& s = slots_[i];
            int expected = 0;
            if (!s.owner.compare_exchange_strong(expected, 1)) continue;
            try {
                compressOne(*files_[i], s, in, out);
            } catch (const Failure& f) {
                s.failure = f.code;
            } catch (...) {
                s.failure = code::zipOutOfMemory;
            }
            std::lock_guard lock(m_);
            s.ready = true;
            buffered_ += s.data.size();
            cv_.notify_all();
        }
    }

    void compressOne(const SourceFile& f, Slot& s, std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
        Fd fd(open(f.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() < 0 && errno == ENOENT) {
            s.vanished = true;
            return;
        }
        if (fd.get() < 0 || fstat(fd.get(), &s.st) != 0 || !S_ISREG(s.st.st_mode)) throw Failure{code::zipOpenSource};
        if (uint64_t(s.st.st_size) > smallFile) {
            s.declined = true;
            return;
        }
        const CentralEntry e = fileEntry(job_, f.entryName, s.st);
        const bool encrypt = !job_.password.empty();
        const size_t head = encrypt ? encryptionHeaderSize : 0;
        s.data.assign(head, '\0');
        if (e.method == methodDeflated) {
            if (!zInit_) {
                if (deflateInit2(&z_, std::clamp(job_.level, 0, 9), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                    throw Failure{code::zipOutOfMemory};
                zInit_ = true;
            }
            deflateReset(&z_);
            s.data.reserve(head + deflateBound(&z_, uLong(s.st.st_size)));
        } else {
            s.data.reserve(head + size_t(s.st.st_size));
        }
        uLong crc = crc32(0, nullptr, 0);
        for (;;) {
            const ssize_t r = read(fd.get(), in.data(), in.size());
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) throw Failure{code::zipOpenSource};
            s.size += uint64_t(r);
            if (s.size > smallFile) {  // it grew: the worker streams it
                s.data.clear();
                s.size = 0;
                s.declined = true;
                return;
            }
            crc = crc32(crc, in.data(), uInt(r));
            if (e.method != methodDeflated) {
                s.data.append(reinterpret_cast<const char*>(in.data()), size_t(r));
            } else {
                z_.next_in = in.data();
                z_.avail_in = uInt(r);
                const int flush = r == 0 ? Z_FINISH : Z_NO_FLUSH;
                int rc;
                do {
                    z_.next_out = out.data();
                    z_.avail_out = uInt(out.size());
                    rc = deflate(&z_, flush);
                    if (rc == Z_STREAM_ERROR) throw Failure{code::zipOutOfMemory};
                    s.data.append(reinterpret_cast<const char*>(out.data()), out.size() - z_.avail_out);
                } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
            }
            if (r == 0) break;
        }
        s.crc = uint32_t(crc);
        if (encrypt) {
            for (size_t i = 0; i + 1 < encryptionHeaderSize; ++i) s.data[i] = char(random_());
            s.data[encryptionHeaderSize - 1] = char(s.crc >> 24);
            Cipher cipher(job_.password);
            cipher.encrypt(reinterpret_cast<unsigned char*>(s.data.data()), s.data.size());
        }
    }

    const CompressOptions& job_;
    WorkHooks& hooks_;
    std::vector<const SourceFile*> files_;
    std::vector<Slot> slots_;
    std::mutex m_;
    std::condition_variable cv_;
    uint64_t buffered_ = 0;
    bool stop_ = false;
    z_stream z_{};
    bool zInit_ = false;
    std::mt19937 random_{std::random_device{}()};
    std::thread thread_;
};

class Compressor {
public:
    Compressor(const CompressOptions& job, WorkHooks& hooks) : job_(job), hooks_(hooks) {}
    ~Compressor() {
        pre_.reset();
        if (zInit_) deflateEnd(&z_);
        if (!tempPath_.empty()) unlink(tempPath_.c_str());
    }
    int run();

private:
    void checkpoint() {
        if (!hooks_.checkpoint()) throw Failure{code::cancelled};
    }
    void readExisting();
    void gatherSelection();
    void walk(const std::string& folder, const std::string& relative, const std::string& pattern, bool matchAll);
    void writeArchive(const std::vector<size_t>& keep, const std::vector<const SourceFile*>& add,
                      const std::map<size_t, const SourceFile*>& replace);
    void copyEntry(const CentralEntry& e, Output& out, CentralEntry& written);
    void addFolder(const SourceFile& f, Output& out, CentralEntry& written);
    bool addFile(const SourceFile& f, Output& out, CentralEntry& written);
    bool streamFile(int in, CentralEntry& e, Output& out, bool knownCrc);
    void putInPlace();

    const CompressOptions& job_;
    WorkHooks& hooks_;
    std::string archivePath_;  // the archive file itself, symbolic links followed
    Fd archive_;
    struct stat archiveStat_ {};
    bool archiveExists_ = false;
    uint64_t archiveSize_ = 0;
    std::vector<CentralEntry> existing_;
    std::vector<SourceFile> selected_;
    std::string tempPath_;
    z_stream z_{};
    bool zInit_ = false;
    std::vector<unsigned char> in_, out_;
    std::vector<CentralEntry> written_;
    std::mt19937 random_{std::random_device{}()};  // filler of the password headers
    std::unique_ptr<Precompressor> pre_;
    size_t preIndex_ = 0;  // files handed to addFile so far, in archive order
};

// The file an archive path names: a symbolic link there is followed to its
// target (also a target that does not exist yet), so that the new archive
// takes the target's place and the link stays a link.
std::string followLinks(const std::string& path) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string target(4096, '\0');
        const ssize_t n = readlink(p.c_str(), target.data(), target.size());
        if (n <= 0 || size_t(n) >= target.size()) return p;
        target.resize(size_t(n));
        if (target[0] != '/') target = p.substr(0, p.rfind('/') + 1) + target;
        p = std::move(target);
    }
    return p;  // a loop: opening it fails
}

void Compressor::readExisting() {
    archivePath_ = followLinks(job_.archivePath);
    const bool createNew = job_.mode == CompressionMode::createNew && !job_.deleteEntries;
    // Only a regular file is ever read, replaced or deleted: a pipe, a device,
    // a socket or a folder at the archive path ends the job untouched.
    const int refused = createNew ? code::zipCreate : code::zipReadSeek;
    struct stat st {};
    if (lstat(archivePath_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw Failure{refused};
    if (createNew) {
        if (unlink(archivePath_.c_str()) != 0 && errno != ENOENT) throw Failure{code::zipCreate};
        return;
    }
    // O_NONBLOCK: a pipe put there since the check must not block the job.
    const int fd = open(archivePath_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return;
        throw Failure{code::zipReadSeek};
    }
    archive_.reset(fd);
    if (fstat(fd, &archiveStat_) != 0 || !S_ISREG(archiveStat_.st_mode)) throw Failure{code::zipReadSeek};
    archiveExists_ = true;
    archiveSize_ = uint64_t(archiveStat_.st_size);
    if (archiveSize_ == 0) return;  // an empty file is taken as an empty archive
    uint64_t dirOffset = 0;
    switch (readCentralDirectory(fd, archiveSize_, existing_, dirOffset)) {
    case DirectoryStatus::ok: break;
    case DirectoryStatus::truncated: throw Failure{code::zipUnexpectedEnd};
    default: throw Failure{code::zipSevereFormat};
    }
}

void Compressor::walk(const std::string& folder, const std::string& relative, const std::string& pattern,
                      bool matchAll) {
    checkpoint();
    DIR* dir = opendir(folder.c_str());
    if (!dir && errno == ENOENT) return;  // vanished since its parent was read
    if (!dir) throw Failure{code::zipOpenSource};
    std::vector<std::string> files, folders;
    while (dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished meanwhile
        if (S_ISREG(st.st_mode)) {
            if (archiveExists_ && st.st_dev == archiveStat_.st_dev && st.st_ino == archiveStat_.st_ino) continue;
            if (matchesName(pattern, name)) files.push_back(name);
        } else if (S_ISDIR(st.st_mode) && job_.recurse) {
            folders.push_back(name);
        }
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const auto& name : files) {
        const std::string rel = relative + name;
        if (!job_.includeHidden && isHidden(rel)) continue;
        selected_.push_back({rel, folder + name, false});
    }
    for (const auto& name : folders) {
        const std::string rel = relative + name + "/";
        if (!job_.includeHidden && isHidden(rel)) continue;
        const size_t before = selected_.size();
        selected_.push_back({rel, {}, true});
        walk(folder + name + "/", rel, pattern, matchAll);
        // A folder is stored when it holds selected files, or, when every
        // file is selected, also when it is empty.
        if (!matchAll && selected_.size() == before + 1) selected_.pop_back();
    }
}

void Compressor::gatherSelection() {
    std::string sel = job_.selection;
    std::string base = job_.sourceFolder;
    if (!base.empty() && base.back() != '/') base += '/';
    std::string full = (!sel.empty() && sel[0] == '/') ? sel : base + sel;
    const size_t slash = full.rfind('/');
    const std::string folder = full.substr(0, slash + 1);
    const std::string pattern = full.substr(slash + 1);
    // Entry names are relative to the source folder; a selection outside it
    // is named relative to its own folder.
    std::string relative;
    if (folder.compare(0, base.size(), base) == 0) relative = folder.substr(base.size());
    // "sub/../../x*" leads out of the source folder: never store ".." in a name.
    if (("/" + relative).find("/../") != std::string::npos) relative.clear();
    if (!relative.empty() && !job_.includeHidden && isHidden(relative)) return;
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;  // nothing there to select
    const bool matchAll = pattern == "*" || pattern == "*.*";
    // The folders on the way to a selection below the source folder are stored too.
    for (size_t p = relative.find('/'); p != std::string::npos; p = relative.find('/', p + 1))
        selected_.push_back({relative.substr(0, p + 1), {}, true});
    const size_t prefixFolders = selected_.size();
    walk(folder, relative, pattern, matchAll);
    if (selected_.size() == prefixFolders) selected_.clear();
}

void Compressor::putInPlace() {
    const mode_t mode = archiveExists_ ? (archiveStat_.st_mode & 07777) : creationMode();
    if (chmod(tempPath_.c_str(), mode) != 0) throw Failure{code::zipTempFile};
    if (rename(tempPath_.c_str(), archivePath_.c_str()) == 0) {
        tempPath_.clear();
        return;
    }
    if (errno != EXDEV) throw Failure{code::zipCreate};
    // Another file system: copy beside the archive, then rename over it.
    std::string beside = archivePath_ + ".qoraXXXXXX";
    Fd to(mkostemp(beside.data(), O_CLOEXEC));
    if (to.get() < 0) throw Failure{code::zipCreate};
    Fd from(open(tempPath_.c_str(), O_RDONLY | O_CLOEXEC));
    bool ok = from.get() >= 0;
    std::vector<char> buf(ioChunk);
    while (ok) {
        const ssize_t r = read(from.get(), buf.data(), buf.size());
        if (r < 0 && errno == EINTR) continue;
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

void Compressor::copyEntry(const CentralEntry& e, Output& out, CentralEntry& written) {
    unsigned char h[localHeaderSize];
    if (uint64_t(e.localOffset) + localHeaderSize > archiveSize_) throw Failure{code::zipUnexpectedEnd};
    if (!readAt(archive_.get(), h, sizeof h, e.localOffset)) throw Failure{code::zipReadSeek};
    if (get32(h) != localSignature) throw Failure{code::zipSevereFormat};
    uint64_t length = localHeaderSize + get16(h + 26) + get16(h + 28) + uint64_t(e.compressedSize);
    if (e.flags & flagDescriptor) {
        unsigned char d[4];
        const uint64_t at = e.localOffset + length;
        if (at + 12 > archiveSize_) throw Failure{code::zipUnexpectedEnd};
        if (!readAt(archive_.get(), d, 4, at)) throw Failure{code::zipReadSeek};
        length += get32(d) == descriptorSignature ? 16 : 12;
    }
    if (uint64_t(e.localOffset) + length > archiveSize_) throw Failure{code::zipUnexpectedEnd};
    written = e;
    if (out.offset() > classicLimit) throw Failure{code::zipTooLarge};
    written.localOffset = uint32_t(out.offset());
    uint64_t at = e.localOffset;
    while (length > 0) {
        const size_t n = size_t(std::min<uint64_t>(length, in_.size()));
        if (!readAt(archive_.get(), in_.data(), n, at)) throw Failure{code::zipReadSeek};
        out.write(in_.data(), n);
        at += n;
        length -= n;
    }
}

void Compressor::addFolder(const SourceFile& f, Output& out, CentralEntry& e) {
    struct stat st {};
    const std::string path = job_.sourceFolder + f.entryName;
    const bool known = lstat(path.c_str(), &st) == 0;
    e = CentralEntry{};
    e.madeBy = versionMadeBy;
    e.needed = versionNeeded;
    e.flags = isPlainAscii(f.entryName) ? 0 : flagUtf8;
    e.method = methodStored;
    e.stamp = toDos(known ? st.st_mtime : time(nullptr));
    e.externalAttributes = (uint32_t(S_IFDIR | (known ? (st.st_mode & 0777) : 0755)) << 16) | 0x10;
    e.name = f.entryName;
    if (out.offset() > classicLimit) throw Failure{code::zipTooLarge};
    e.localOffset = uint32_t(out.offset());
    out.write(localHeader(e));
}

// Streams one file into the archive; returns false when its content changed
// while it was read, so the CRC checked by the password header no longer holds.
bool Compressor::streamFile(int in, CentralEntry& e, Output& out, bool knownCrc) {
    const uint64_t headerAt = out.offset();
    out.write(localHeader(e));
    std::unique_ptr<Cipher> cipher;
    uint64_t compressed = 0;
    if (!job_.password.empty()) {
        cipher = std::make_unique<Cipher>(job_.password);
        unsigned char head[encryptionHeaderSize];
        for (size_t i = 0; i + 1 < encryptionHeaderSize; ++i) head[i] = static_cast<unsigned char>(random_());
        head[encryptionHeaderSize - 1] = static_cast<unsigned char>(e.crc >> 24);
        cipher->encrypt(head, sizeof head);
        out.write(head, sizeof head);
        compressed += sizeof head;
    }
    auto emit = [&](unsigned char* data, size_t n) {
        if (cipher) cipher->encrypt(data, n);
        out.write(data, n);
        compressed += n;
        if (compressed > classicLimit || out.offset() > classicLimit) throw Failure{code::zipTooLarge};
    };
    if (lseek(in, 0, SEEK_SET) < 0) throw Failure{code::zipOpenSource};
    const bool deflating = e.method == methodDeflated;
    if (deflating) deflateReset(&z_);
    uLong crc = crc32(0, nullptr, 0);
    uint64_t total = 0, sinceCheckpoint = 0;
    for (;;) {
        ssize_t r = read(in, in_.data(), in_.size());
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw Failure{code::zipOpenSource};
        total += uint64_t(r);
        if (total > classicLimit) throw Failure{code::zipTooLarge};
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
                if (rc == Z_STREAM_ERROR) throw Failure{code::zipOutOfMemory};
                emit(out_.data(), out_.size() - z_.avail_out);
            } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        }
        if (r == 0) break;
        sinceCheckpoint += uint64_t(r);
        if (sinceCheckpoint >= checkpointEvery) {
            sinceCheckpoint = 0;
            checkpoint();
        }
    }
    if (knownCrc && uint32_t(crc) != e.crc) {
        out.rewind(headerAt);
        return false;
    }
    e.crc = uint32_t(crc);
    e.compressedSize = uint32_t(compressed);
    e.uncompressedSize = uint32_t(total);
    std::string sizes;
    put32(sizes, e.crc);
    put32(sizes, e.compressedSize);
    put32(sizes, e.uncompressedSize);
    out.patch(headerAt + 14, sizes.data(), sizes.size());
    return true;
}

// Writes one selected file; false when it vanished since the walk found it,
// and nothing was written.
bool Compressor::addFile(const SourceFile& f, Output& out, CentralEntry& e) {
    Precompressor::Slot* s = pre_ ? pre_->claim(preIndex_) : nullptr;
    if (s && s->vanished) {
        pre_->release(preIndex_++);
        return false;
    }
    if (s) {
        e = fileEntry(job_, f.entryName, s->st);
        e.crc = s->crc;
        e.compressedSize = uint32_t(s->data.size());
        e.uncompressedSize = uint32_t(s->size);
        if (out.offset() > classicLimit) throw Failure{code::zipTooLarge};
        e.localOffset = uint32_t(out.offset());
        out.write(localHeader(e));
        out.write(s->data);
        if (out.offset() > classicLimit) throw Failure{code::zipTooLarge};
        pre_->release(preIndex_++);
        return true;
    }
    ++preIndex_;
    // O_NONBLOCK: a file turned into a pipe since the walk must not block the job.
    Fd in(open(f.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0 && errno == ENOENT) return false;
    struct stat st {};
    if (in.get() < 0 || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw Failure{code::zipOpenSource};
    if (uint64_t(st.st_size) > classicLimit) throw Failure{code::zipTooLarge};
    posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const bool encrypt = !job_.password.empty();
    const int level = std::clamp(job_.level, 0, 9);
    e = fileEntry(job_, f.entryName, st);
    if (e.method == methodDeflated) {
        if (!zInit_) {
            if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                throw Failure{code::zipOutOfMemory};
            zInit_ = true;
        }
    }
    if (out.offset() > classicLimit) throw Failure{code::zipTooLarge};
    e.localOffset = uint32_t(out.offset());
    // The password header carries the CRC's top byte, so an encrypted entry
    // needs its CRC before its data; a file that changes meanwhile is read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (encrypt) {
            uLong crc = crc32(0, nullptr, 0);
            uint64_t at = 0;
            for (;;) {
                const ssize_t r = pread(in.get(), in_.data(), in_.size(), off_t(at));
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) throw Failure{code::zipOpenSource};
                if (r == 0) break;
                crc = crc32(crc, in_.data(), uInt(r));
                at += uint64_t(r);
            }
            e.crc = uint32_t(crc);
        }
        if (streamFile(in.get(), e, out, encrypt)) return true;
    }
    throw Failure{code::zipOpenSource};
}

void Compressor::writeArchive(const std::vector<size_t>& keep, const std::vector<const SourceFile*>& add,
                              const std::map<size_t, const SourceFile*>& replace) {
    std::string folder = job_.tempFolder;
    if (folder.empty()) folder = "/tmp/";
    if (folder.back() != '/') folder += '/';
    std::string name = folder + "qoratmpXXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throw Failure{code::zipTempFile};
    tempPath_ = name;
    Fd temp(fd);
    Output out(fd);
    in_.resize(ioChunk);
    out_.resize(ioChunk);
    std::vector<const SourceFile*> files;  // in the order addFile meets them
    for (size_t i : keep)
        if (auto r = replace.find(i); r != replace.end()) files.push_back(r->second);
    for (const SourceFile* f : add)
        if (!f->folder) files.push_back(f);
    if (files.size() > 1) pre_ = std::make_unique<Precompressor>(job_, hooks_, std::move(files));
    for (size_t i : keep) {
        CentralEntry e;
        auto r = replace.find(i);
        if (r == replace.end()) {
            checkpoint();
            copyEntry(existing_[i], out, e);
        } else {
            checkpoint();
            hooks_.fileBegins();
            // A file gone since the walk leaves its entry as it was.
            if (!addFile(*r->second, out, e)) copyEntry(existing_[i], out, e);
        }
        written_.push_back(std::move(e));
    }
    for (const SourceFile* f : add) {
        CentralEntry e;
        checkpoint();
        if (f->folder) {
            addFolder(*f, out, e);
        } else {
            hooks_.fileBegins();
            if (!addFile(*f, out, e)) continue;
        }
        written_.push_back(std::move(e));
    }
    if (written_.size() > 0xffff) throw Failure{code::zipTooLarge};
    const uint64_t dirOffset = out.offset();
    for (const auto& e : written_) out.write(centralHeader(e));
    const uint64_t dirSize = out.offset() - dirOffset;
    if (dirOffset > classicLimit || dirSize > classicLimit || out.offset() > classicLimit)
        throw Failure{code::zipTooLarge};
    out.write(endRecord(written_.size(), dirSize, dirOffset));
    pre_.reset();
    out.flush();
    if (fsync(fd) != 0) throw Failure{code::zipWrite};
}

int Compressor::run() {
    readExisting();
    if (job_.deleteEntries) {
        if (!archiveExists_) return 13;  // "missing or empty zip file"
        std::vector<size_t> keep;
        for (size_t i = 0; i < existing_.size(); ++i) {
            checkpoint();
            if (!wildcardMatch(job_.selection, existing_[i].name, false)) keep.push_back(i);
        }
        if (keep.size() == existing_.size()) return code::zipNothingToDo;
        hooks_.compressionBegins(0);
        writeArchive(keep, {}, {});
        putInPlace();
        return code::ok;
    }

    gatherSelection();
    std::map<std::string, const SourceFile*> byName;
    for (const auto& f : selected_) byName.emplace(f.entryName, &f);
    std::vector<size_t> keep;
    std::map<size_t, const SourceFile*> replace;
    std::set<std::string> present;
    for (size_t i = 0; i < existing_.size(); ++i) {
        const CentralEntry& e = existing_[i];
        keep.push_back(i);
        present.insert(e.name);
        auto f = byName.find(e.name);
        if (f == byName.end() || f->second->folder) continue;
        if (job_.mode == CompressionMode::add || job_.mode == CompressionMode::createNew) {
            replace.emplace(i, f->second);
            continue;
        }
        struct stat st {};
        if (lstat(f->second->path.c_str(), &st) == 0 && toDos(st.st_mtime).packed() > e.stamp.packed())
            replace.emplace(i, f->second);
    }
    std::vector<const SourceFile*> add;
    if (job_.mode != CompressionMode::freshen) {
        for (const auto& f : selected_)
            if (!present.count(f.entryName)) add.push_back(&f);
    }
    uint32_t files = uint32_t(replace.size());
    for (const SourceFile* f : add) files += f->folder ? 0 : 1;
    if (files == 0 && add.empty()) return code::zipNothingToDo;
    hooks_.compressionBegins(files);
    writeArchive(keep, add, replace);
    putInPlace();
    return code::ok;
}

}  // namespace

int compress(const CompressOptions& job, WorkHooks& hooks) {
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
