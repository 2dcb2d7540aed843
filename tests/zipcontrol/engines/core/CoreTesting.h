/*
 * Gives tests a scratch folder that removes itself, helpers that write, read, time-stamp and
 * snapshot file trees, a shell runner for peer tools, and builders that fill the core's job
 * options from those folders. compress and extract run jobs with hooks that do nothing.
 * RecordingHooks keeps counts a test checks afterwards, and can cancel from a chosen checkpoint.
 * craftZip builds a whole archive in memory: each entry's local header and data go to the body,
 * its central record to a second buffer, and the end record, written last, points back at that
 * directory by size and offset.
 */
#pragma once
// Test support for the ZIP core: temporary folders, file trees, peers run as
// commands, hooks that count and cancel, and a small writer of hand-made
// archives (stored entries only) for hostile cases.
#include "ArchiveWork.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace coretest {

namespace fs = std::filesystem;

// Owns one uniquely named folder made under TMPDIR, or /tmp when that is unset or empty; the
// folder and all it holds go when the object is destroyed.
class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qzcore-test-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so tmpl holds the real name afterwards; on failure
        // it throws, so no test runs without its folder.
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp");
        path_ = tmpl;
    }
    ~TempDir()
    {
        // Every call takes this error_code, so cleanup never throws from the destructor; a failure
        // only leaves files behind.
        std::error_code ec;
        // Folders a test made read-only must be writable again to be removed.
        for (auto& p : fs::recursive_directory_iterator(path_, ec))
            if (p.is_directory(ec) && !p.is_symlink(ec))
                fs::permissions(p.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    // The folder with a trailing "/", as the job options want it.
    std::string slash() const { return path_.string() + "/"; }
    fs::path operator/(const std::string& s) const { return path_ / s; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Parent folders are made first, so a nested name such as "big/stays.bin" works in an empty
// folder; a failed open writes nothing and reports nothing.
inline void writeFile(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A missing or unreadable file gives an empty string.
inline std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Access and modification times both become t; a failure of utimes goes unnoticed.
inline void setMtime(const fs::path& p, time_t t)
{
    struct timeval tv[2] = {{t, 0}, {t, 0}};
    utimes(p.c_str(), tv);
}

// stat's result is ignored and st starts zeroed, so a missing file gives 0.
inline time_t mtimeOf(const fs::path& p)
{
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mtime;
}

// The same n and seed always give the same bytes, so a test regenerates expected contents instead
// of keeping them; each byte is the low byte of one 32-bit draw.
inline std::string randomBytes(size_t n, unsigned seed)
{
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = char(g());
    return s;
}

// Compressible text from six fixed words picked by the seeded generator, cut to exactly n bytes,
// which may split a multi-byte UTF-8 word at the end.
inline std::string textBytes(size_t n, unsigned seed)
{
    static const char* words[] = {"ADRES ", "telefon ",         "İSTANBUL ",
                                  "kayıt ", "0212 555 12 34\n", "firma "};
    std::mt19937 g(seed);
    std::string s;
    while (s.size() < n)
        s += words[g() % 6];
    s.resize(n);
    return s;
}

// Every regular file below `root` by relative name, with its bytes.
inline std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> files;
    // A missing root gives an empty map, so "nothing was extracted" compares equal to {}.
    if (!fs::exists(root))
        return files;
    for (auto& p : fs::recursive_directory_iterator(root))
        if (p.is_regular_file() && !p.is_symlink())
            files[fs::relative(p.path(), root).string()] = readFile(p.path());
    return files;
}

// Single quotes for sh; each embedded quote becomes '\'' (close, escaped quote, reopen), so it's
// turns into 'it'\''s'.
inline std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command; its exit status, and its standard output in `out`.
inline int run(const std::string& cmd, std::string* out = nullptr)
{
    // 2>&1 merges standard error into the captured text.
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    const int status = pclose(p);
    if (out)
        *out = text;
    // -1 when popen fails or the command ends by a signal; otherwise the shell's exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int python(const std::string& script, std::string* out = nullptr)
{
    return run("python3 -c " + quote(script), out);
}

// Hooks that record the progress calls and can pause or cancel.
struct RecordingHooks : qzcore::WorkHooks {
    std::atomic<int> checkpoints{0};  // extraction checks from two threads
    int cancelAtCheckpoint = -1;      // cancel from this checkpoint on
    uint32_t total = 0;
    std::atomic<bool> compressing{false};
    uint32_t filesBegun = 0;
    uint64_t size = 0, lastPosition = 0;
    bool positionsIncrease = true;
    bool checkpoint() override
    {
        // Checkpoints count from 1: with cancelAtCheckpoint 3, calls 1 and 2 go on and every later
        // call cancels.
        const int n = ++checkpoints;
        return cancelAtCheckpoint < 0 || n < cancelAtCheckpoint;
    }
    void compressionBegins(uint32_t n) override
    {
        total = n;
        compressing = true;
    }
    void fileBegins() override { ++filesBegun; }
    void archiveSize(uint64_t b) override { size = b; }
    void readPosition(uint64_t b) override
    {
        // Goes false once any position passes the reported size and is never set back.
        if (b > size)
            positionsIncrease = false;
        lastPosition = b;
    }
};

inline qzcore::CompressOptions zipJob(const TempDir& src, const fs::path& archive,
                                      const std::string& selection = "*.*")
{
    qzcore::CompressOptions o;
    // The system temporary folder, with the trailing "/" the options expect.
    o.tempFolder = fs::temp_directory_path().string() + "/";
    o.recurse = true;
    o.sourceFolder = src.slash();
    o.archivePath = archive.string();
    o.selection = selection;
    return o;
}

inline qzcore::ExtractOptions unzipJob(const fs::path& archive, const TempDir& dest,
                                       const std::string& selection = "*")
{
    qzcore::ExtractOptions o;
    // A fixed password; tests that encrypt with another set x.password themselves.
    o.password = "vemu4";
    o.archivePath = archive.string();
    o.selection = selection;
    o.destination = dest.slash();
    return o;
}

inline int compress(const qzcore::CompressOptions& o)
{
    qzcore::NoHooks h;
    return qzcore::compress(o, h);
}
inline int extract(const qzcore::ExtractOptions& o)
{
    qzcore::NoHooks h;
    return qzcore::extract(o, h);
}

// A hand-made archive of stored entries, written here without the core, so
// that names and sizes can be anything a hostile archive may carry.
struct Crafted {
    std::string name;
    std::string data;
    // Lets the headers claim an uncompressed size unlike the data's real length.
    uint32_t declaredSize = UINT32_MAX;  // UINT32_MAX: the real size
    bool deflate = false;
};

inline std::string rawDeflate(const std::string& data)
{
    z_stream z{};
    // Window bits -15 give a raw stream with no zlib header or checksum, as ZIP method 8 holds.
    // deflateBound makes the buffer large enough for one Z_FINISH call.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline void put16(std::string& s, uint32_t v)
{
    // ZIP fields are little-endian.
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}
inline void put32(std::string& s, uint32_t v)
{
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

inline std::string craftZip(const std::vector<Crafted>& entries)
{
    std::string body, dir;
    for (const auto& e : entries) {
        // The CRC is always over the uncompressed data, whatever the declared size.
        const uint32_t crc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
        const uint32_t usize =
            e.declaredSize == UINT32_MAX ? uint32_t(e.data.size()) : e.declaredSize;
        // Where this entry's local header starts, recorded in its central record.
        const uint32_t offset = uint32_t(body.size());
        const std::string payload = e.deflate ? rawDeflate(e.data) : e.data;
        // These bytes appear unchanged in both the local header and the central record.
        std::string fields;
        put16(fields, 0);  // flags
        put16(fields, e.deflate ? 8 : 0);
        put16(fields, 0x7000);  // 14:00:00
        put16(fields, 0x5863);  // 3 March 2024
        put32(fields, crc);
        put32(fields, uint32_t(payload.size()));
        put32(fields, usize);
        put16(fields, uint32_t(e.name.size()));
        // No extra field.
        put16(fields, 0);
        // Local header signature, then version needed to extract (2.0).
        put32(body, 0x04034b50);
        put16(body, 20);
        body += fields + e.name + payload;
        put32(dir, 0x02014b50);
        // High byte 3 marks the maker as Unix, so the external attributes hold Unix mode bits.
        put16(dir, (3 << 8) | 20);
        put16(dir, 20);
        dir += fields;
        put16(dir, 0);  // comment
        put16(dir, 0);  // disk
        put16(dir, 0);  // internal
        // A regular file with mode 0644, in the upper 16 bits.
        put32(dir, uint32_t(0100644) << 16);
        put32(dir, offset);
        dir += e.name;
    }
    std::string end;
    // End record: both disk numbers zero, entries on this disk and in total, directory size, then
    // its offset, which is the body size because the directory follows the body directly.
    put32(end, 0x06054b50);
    put32(end, 0);
    put16(end, uint32_t(entries.size()));
    put16(end, uint32_t(entries.size()));
    put32(end, uint32_t(dir.size()));
    put32(end, uint32_t(body.size()));
    put16(end, 0);
    return body + dir + end;
}

}  // namespace coretest
