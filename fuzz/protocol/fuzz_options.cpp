// libFuzzer target: arbitrary option strings through both validations.
//
// Validation creates folders and probe files wherever an option string
// points. So that no input can touch the machine's own folders, this program
// replaces mkdir and mkostemp while a validation runs: both work only below
// the sandbox /tmp/qzfuzz-sandbox (and never through a ".." segment), and
// fail with EACCES anywhere else, as on a folder the user may not write.
// Everything a validation made is removed again after each input.
//
// Besides crashes and sanitizer reports it checks what each outcome must
// hold: codes from the engine's set, texts that fit the control's buffers,
// folders that are absolute, end in "/" and exist.
#include "Protocol.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kSandbox = "/tmp/qzfuzz-sandbox";
bool guarding = false;

bool insideSandbox(const char* path)
{
    const std::string_view p(path);
    if (p.find("/..") != std::string_view::npos)
        return false;
    return p.size() > kSandbox.size() && p.substr(0, kSandbox.size()) == kSandbox &&
           p[kSandbox.size()] == '/';
}

[[noreturn]] void fail(const char* what, std::string_view detail)
{
    std::fprintf(stderr, "invariant broken: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

void checkFolder(const std::string& folder, const char* what)
{
    if (folder.empty() || folder.front() != '/' || folder.back() != '/')
        fail(what, folder);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        fail(what, folder);
}

void checkText(const protocol::Result& r)
{
    if (r.text.empty() || r.text.size() >= 300)
        fail("text length", r.text);
    if (r.text.find('\0') != std::string::npos)
        fail("text NUL", r.text);
}

void makeFixtures()
{
    namespace fs = std::filesystem;
    fs::remove_all(kSandbox);
    fs::create_directories(std::string(kSandbox) + "/src/sub");
    fs::create_directories(std::string(kSandbox) + "/tmp");
    std::ofstream(std::string(kSandbox) + "/src/one.txt") << "one";
    std::ofstream(std::string(kSandbox) + "/a.zip") << "PK";
    std::ofstream(std::string(kSandbox) + "/plain") << "plain";
}

// Removes whatever the last input made below the sandbox.
void sweep()
{
    static const std::set<std::string> keep = {"src", "tmp", "a.zip", "plain"};
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kSandbox, ec))
        if (!keep.count(e.path().filename().string()))
            fs::remove_all(e.path(), ec);
    for (const auto& e : fs::directory_iterator(std::string(kSandbox) + "/tmp", ec))
        fs::remove_all(e.path(), ec);
}

}  // namespace

extern "C" int mkdir(const char* path, mode_t mode)
{
    if (guarding && !insideSandbox(path)) {
        errno = EACCES;
        return -1;
    }
    static const auto real =
        reinterpret_cast<int (*)(const char*, mode_t)>(::dlsym(RTLD_NEXT, "mkdir"));
    return real(path, mode);
}

extern "C" int mkostemp(char* templ, int flags)
{
    if (guarding && !insideSandbox(templ)) {
        errno = EACCES;
        return -1;
    }
    static const auto real = reinterpret_cast<int (*)(char*, int)>(::dlsym(RTLD_NEXT, "mkostemp"));
    return real(templ, flags);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    makeFixtures();
    ::setenv("TMPDIR", (std::string(kSandbox) + "/tmp").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view options(reinterpret_cast<const char*>(data), size);
    const std::string_view cString = options.substr(0, options.find('\0'));

    guarding = true;
    const auto compression = protocol::validateCompression(options);
    const auto extraction = protocol::validateExtraction(options);
    guarding = false;

    static const std::set<int> compressionCodes = {503, 504, 505, 506, 507, 606, 701, 702};
    static const std::set<int> extractionCodes = {101, 102, 103, 104, 206, 208,
                                                  209, 210, 211, 301, 302};

    if (const auto* r = std::get_if<protocol::Result>(&compression)) {
        if (!compressionCodes.count(r->code))
            fail("compression code", r->text);
        if ((cString.size() > protocol::kMaxOptionLength) != (r->code == 507))
            fail("length rule", r->text);
        checkText(*r);
    } else {
        const auto& job = std::get<protocol::CompressionJob>(compression);
        if (cString.size() > protocol::kMaxOptionLength)
            fail("long string accepted", cString);
        checkFolder(job.tempFolder, "temp folder");
        checkFolder(job.destinationFolder, "destination folder");
        if (!job.deleteEntries || !job.sourceFolder.empty())
            checkFolder(job.sourceFolder, "source folder");
        if (job.level < 0 || job.level > 9)
            fail("level", job.options);
        if (job.destinationZipfile.empty() || job.destinationZipfile.find('/') != std::string::npos)
            fail("archive name", job.destinationZipfile);
        if (job.archivePath != job.destinationFolder + job.destinationZipfile)
            fail("archive path", job.archivePath);
        if (job.filesSelection.empty())
            fail("selection", job.options);
        if (job.password && job.password->empty())
            fail("password", job.options);
    }

    if (const auto* r = std::get_if<protocol::Result>(&extraction)) {
        if (!extractionCodes.count(r->code))
            fail("extraction code", r->text);
        if ((cString.size() > protocol::kMaxOptionLength) != (r->code == 104))
            fail("length rule", r->text);
        checkText(*r);
    } else {
        const auto& job = std::get<protocol::ExtractionJob>(extraction);
        if (job.password.empty())
            fail("password", job.options);
        if (job.zipfile.empty() || job.zipfile.front() != '/')
            fail("zipfile", job.zipfile);
        if (job.filesSelection.empty() ||
            (job.filesSelection == "*.*" && cString.find("*.*.*") == std::string_view::npos))
            fail("selection", job.filesSelection);
        if (job.testOnly != job.destinationPath.empty())
            fail("destination", job.options);
        if (!job.testOnly)
            checkFolder(job.destinationPath, "destination path");
    }

    sweep();
    return 0;
}
