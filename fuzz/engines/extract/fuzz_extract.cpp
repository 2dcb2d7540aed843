// Arbitrary bytes as an archive: extraction (overwrite), testing and the
// local-header scanner of the ZIP core. Besides the sanitizers' findings, the
// target aborts when anything appears outside the destination folder.
#include "ArchiveWork.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Feeds each fuzz input to the ZIP core as an archive inside one private temporary folder per
// process, which holds only that archive and a destination folder. Each input is extracted into
// the emptied destination, tested, then walked by the local-header scanner. Any other entry in the
// folder, checked after extraction and again at the end, aborts the run. The folder is removed at
// process exit.
struct Arena {
    fs::path root, archive, dest;
    Arena()
    {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset; mkdtemp fills in the six X characters in place.
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-extract-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        root = tmpl;
        archive = root / "archive.zip";
        dest = root / "dest";
    }
};

Arena& arena()
{
    static Arena a;
    // Registered once, after the static Arena is built, so the handler runs before that Arena is
    // destroyed.
    static const bool cleanup = [] {
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(arena().root, ec);
        });
        return true;
    }();
    (void)cleanup;
    return a;
}

void checkNothingEscaped(const Arena& a)
{
    for (const auto& e : fs::directory_iterator(a.root)) {
        if (e.path() != a.archive && e.path() != a.dest) {
            std::fprintf(stderr, "written outside the destination: %s\n", e.path().c_str());
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Arena& a = arena();
    std::error_code ec;
    // Emptying the destination keeps one input's files from carrying over to the next.
    fs::remove_all(a.dest, ec);
    fs::create_directory(a.dest);
    const int fd = open(a.archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A zero-length input still leaves an empty, truncated archive.
    if (fd < 0 || (size > 0 && write(fd, data, size) != ssize_t(size)))
        std::abort();
    close(fd);

    qzcore::NoHooks hooks;
    qzcore::ExtractOptions job;
    job.password = "vemu4";
    job.archivePath = a.archive.string();
    job.selection = "*";
    job.destination = a.dest.string() + "/";
    qzcore::extract(job, hooks);
    checkNothingEscaped(a);
    job.test = true;
    qzcore::extract(job, hooks);

    qzcore::LocalHeaderScanner scanner;
    if (scanner.open(a.archive.string()) == 0) {
        qzcore::ListedEntry entry;
        // The cap bounds the walk even if next keeps returning 0.
        for (int i = 0; i < 100000 && scanner.next(entry) == 0; ++i) {
        }
    }
    scanner.close();
    checkNothingEscaped(a);
    return 0;
}
