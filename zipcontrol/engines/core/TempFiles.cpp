/*
 * Names, creates and sweeps the two kinds of temporary file, using flock locks to tell a live
 * job's file from a dead job's. createLocked hands a job its new file already locked, and the lock
 * lasts while the job keeps the descriptor open. clearDead tries each matching file's lock without
 * waiting and unlinks only the files it manages to lock. Each is* predicate accepts exactly the
 * shape its *Name function makes: a fixed prefix followed by random characters.
 */
#include "TempFiles.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzcore::temp {

namespace {

// Accepts digits and lowercase letters, and uppercase letters too when `upper` is set; an empty
// view passes.
bool lettersOnly(std::string_view s, bool upper)
{
    for (const char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (upper && c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

}  // namespace

std::string randomLetters(size_t length, bool upper)
{
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // There is one generator per thread, seeded once from random_device, so threads share no
    // state.
    thread_local std::mt19937_64 random{std::random_device{}()};
    // The first 36 characters are digits and lowercase letters; all 62 include uppercase as well.
    const size_t count = upper ? 62 : 36;
    std::string s;
    for (size_t i = 0; i < length; ++i)
        s += alphabet[random() % count];
    return s;
}

bool isArchiveTemp(std::string_view name)
{
    // Seven prefix bytes plus six characters make 13.
    return name.size() == 13 && name.substr(0, 7) == "qoratmp" && lettersOnly(name.substr(7), true);
}

std::string archiveTempName()
{
    return "qoratmp" + randomLetters(6, true);
}

bool isExtractionTemp(std::string_view name)
{
    return name.size() == 13 && name.substr(0, 5) == ".qora" && lettersOnly(name.substr(5), false);
}

std::string extractionTempName()
{
    return ".qora" + randomLetters(8, false);
}

int createLocked(int folder, const NameMaker& make, std::string& name)
{
    // An unnamed file, locked and then linked under its name: no other job
    // ever sees it unlocked while this one lives.
    const int unnamed = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        if (flock(unnamed, LOCK_EX | LOCK_NB) == 0) {
            char self[64];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", unnamed);
            // Each EEXIST draws a new name, up to 100 tries; any other link error falls through to
            // the named path below.
            for (int attempt = 0; attempt < 100; ++attempt) {
                name = make();
                if (linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                    return unnamed;
                if (errno != EEXIST)
                    break;
            }
        }
        ::close(unnamed);
    }
    // A file system without unnamed files: named first, locked right after.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = make();
        const int fd =
            openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

void clearDead(int folder, const NameRule& rule)
{
    const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    // errno is saved and restored, so the sweep leaves the caller's error value as it was.
    const int saved = errno;
    while (dirent* d = readdir(dir)) {
        if (!rule(d->d_name))
            continue;
        // O_NONBLOCK stops a pipe under a matching name from stalling the open.
        const int fd = openat(folder, d->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {
        }, named{};
        // Free to lock: its job is gone. Removed only while still the file
        // of that name, under the lock.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(folder, d->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            unlinkat(folder, d->d_name, 0);
        ::close(fd);
    }
    closedir(dir);
    errno = saved;
}

}  // namespace qzcore::temp
