// Speed and memory of the two zip engines on a deterministic tree of about
// 170 MB (text, already-compressed and random files, two thousand of them in
// twenty folders, and three large text files):
//   - a compression job at level 6 with a password and the extraction of its
//     archive, both through interface1 of the built engine libraries, each in
//     a child process whose peak resident memory is measured;
//   - the one-core limits, everything the engines must do at the least, on
//     one thread: reading every file, crc32, zlib's deflate at level 6, the
//     archive's encryption and writing the streams to one file; and reading
//     those streams back, decrypting, inflating, crc32 and writing every file;
//   - the peer: 7-Zip compressing the tree to ZIP with the same password
//     (ZipCrypto, its defaults otherwise) and extracting it;
//   - the memory an entry costs: the engines' peak memory for 20,000 small
//     files against that for 200.
// Usage: bench_zip [work-folder]   (default: a fresh folder below $TMPDIR or /tmp)
// BENCH_ZIP_ENTRIES_ONLY=1 measures only the memory an entry costs.
// BENCH_ZIP_RUNS sets the number of interleaved rounds (3); the best round of
// each measurement is printed, with the machine's load average.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "ZipFormat.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef ENGINE_DIR
#define ENGINE_DIR "build/engines"
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Interface1 = int32_t (*)(const char*, intptr_t, intptr_t, intptr_t);

namespace {

const char* const kPassword = "Bench-Parola-2026";

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Deterministic text: Turkish-looking words and numbers, compressible like
// a directory's data.
std::string makeText(size_t n, std::mt19937_64& g)
{
    static const char* words[] = {"firma",   "adres",   "telefon", "İstanbul", "Ankara",  "kayıt",
                                  "müşteri", "sipariş", "ödeme",   "fatura",   "cadde",   "sokak",
                                  "mahalle", "no:",     "kat",     "daire",    "e-posta", "web",
                                  "ilgili",  "yetkili", "şube",    "merkez",   "ürün",    "hizmet"};
    std::string s;
    s.reserve(n + 32);
    while (s.size() < n) {
        const uint64_t r = g();
        if (r % 7 == 0)
            s += std::to_string(r % 100000);
        else
            s += words[r % (sizeof words / sizeof *words)];
        s += (r >> 20) % 11 == 0 ? '\n' : ' ';
    }
    s.resize(n);
    return s;
}

std::string makeRandom(size_t n, std::mt19937_64& g)
{
    std::string s(n, '\0');
    for (size_t i = 0; i + 8 <= n; i += 8) {
        const uint64_t v = g();
        std::memcpy(&s[i], &v, 8);
    }
    return s;
}

std::string makeCompressed(size_t n, std::mt19937_64& g)
{
    // Deflated text stands for already-compressed files (images, archives).
    std::string text = makeText(n * 3, g);
    uLongf len = compressBound(uLong(text.size()));
    std::string out(len, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &len,
              reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 6);
    out.resize(std::min<size_t>(len, n));
    return out;
}

void writeWhole(const fs::path& p, const std::string& data)
{
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, data.data(), data.size()) != ssize_t(data.size())) {
        std::perror(p.c_str());
        std::exit(1);
    }
    close(fd);
}

struct TreeFile {
    fs::path relative;
    size_t size = 0;
};

// Writes the tree below `root`, keeping only the names, so that the engine
// jobs run in children of a small process.
std::vector<TreeFile> makeTree(const fs::path& root)
{
    std::mt19937_64 g(20260312);
    std::vector<TreeFile> files;
    auto add = [&](fs::path rel, const std::string& data) {
        fs::create_directories((root / rel).parent_path());
        writeWhole(root / rel, data);
        files.push_back({std::move(rel), data.size()});
    };
    for (int f = 0; f < 2000; ++f) {
        const fs::path folder = "klasor" + std::to_string(f % 20);
        const uint64_t kind = f % 10;  // 6 text, 2 compressed, 2 random
        const size_t size = 8000 + g() % 60000;
        add(folder / ("dosya" + std::to_string(f) + (kind < 6 ? ".txt" : ".bin")),
            kind < 6   ? makeText(size, g)
            : kind < 8 ? makeCompressed(size, g)
                       : makeRandom(size, g));
    }
    for (int f = 0; f < 3; ++f)
        add("buyuk" + std::to_string(f) + ".txt", makeText(31u << 20, g));
    return files;
}

std::string readWhole(const fs::path& p)
{
    std::string data(fs::file_size(p), '\0');
    const int fd = open(p.c_str(), O_RDONLY);
    if (fd < 0 || read(fd, data.data(), data.size()) != ssize_t(data.size()))
        std::exit(1);
    close(fd);
    return data;
}

struct Child {
    int status = 0;
    double elapsed = 0;
    double cpu = 0;  // user + system seconds of the child and what it waited for
    long peakKiB = 0;
};

double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs `work` in a child process; its exit status, wall time and peak memory.
template <typename F>
Child inChild(F work)
{
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(work());
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    Child c;
    c.elapsed = seconds(t0, Clock::now());
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    c.peakKiB = ru.ru_maxrss;
    c.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return c;
}

// Runs one engine job through interface1 as a host does; the result code.
int engineJob(const std::string& library, const char* start, const char* status,
              const char* errorWord, const std::string& options)
{
    void* h = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 200;
    }
    auto entry = reinterpret_cast<Interface1>(dlsym(h, "interface1"));
    if (!entry || entry(start, intptr_t(options.c_str()), 0, 0) != 0)
        return 201;
    while (entry(status, 0, 0, 0) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<char> text(1000, 0);
    const int code = entry(errorWord, intptr_t(text.data()), 0, 0);
    if (code != 0)
        std::fprintf(stderr, "engine: %d %s\n", code, text.data());
    return code;
}

// The one-minute load average of the machine.
double loadNow()
{
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1;
        std::fclose(f);
    }
    return load;
}

int shell(const std::string& cmd)
{
    return std::system((cmd + " >/dev/null 2>&1").c_str());
}

Child shellChild(const std::string& cmd)
{
    return inChild([&] {
        execl("/bin/sh", "sh", "-c", (cmd + " >/dev/null 2>&1").c_str(),
              static_cast<char*>(nullptr));
        return 127;
    });
}

}  // namespace

// The engine jobs run as fresh processes of this program, so that their
// peak memory is the engine's own and nothing inherited from the tree build.
int engineMain(char** argv)
{
    const int code = engineJob(argv[2], argv[3], argv[4], argv[5], argv[6]);
    // The peak resident memory of this process image, for the parent.
    if (FILE* in = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, in))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                if (FILE* out = std::fopen(argv[7], "w")) {
                    std::fputs(line + 6, out);
                    std::fclose(out);
                }
        std::fclose(in);
    }
    return code;
}

Child engineChild(const std::string& library, const char* start, const char* status,
                  const char* errorWord, const std::string& options, const fs::path& work)
{
    const fs::path hwm = work / "engine-peak";
    fs::remove(hwm);
    Child c = inChild([&] {
        execl("/proc/self/exe", "bench_zip", "--engine-job", library.c_str(), start, status,
              errorWord, options.c_str(), hwm.c_str(), static_cast<char*>(nullptr));
        return 127;
    });
    c.peakKiB = -1;
    if (FILE* in = std::fopen(hwm.c_str(), "r")) {
        if (std::fscanf(in, "%ld", &c.peakKiB) != 1)
            c.peakKiB = -1;
        std::fclose(in);
    }
    return c;
}

// The memory an entry costs: the engines' peak for 20,000 small files against 200.
void entryMemory(const std::string& engines, const fs::path& work)
{
    const fs::path out = work / "arsiv", dest = work / "acilan";
    auto entryTree = [&](const fs::path& root, int count) {
        fs::remove_all(root);
        for (int i = 0; i < count; ++i) {
            const fs::path p =
                root / ("k" + std::to_string(i % 100)) / ("dosya" + std::to_string(i) + ".txt");
            fs::create_directories(p.parent_path());
            writeWhole(p, "kayit " + std::to_string(i));
        }
    };
    long peaks[2][2] = {};
    const int counts[2] = {200, 20000};
    for (int k = 0; k < 2; ++k) {
        const fs::path root = work / "kayitlar";
        entryTree(root, counts[k]);
        const std::string options =
            std::string("<password=") + kPassword +
            "><recurse-on-subfolders><zip-compression-mode=create-new-zipfile>"
            "<directory-with-the-files-to-compress=" +
            root.string() + "/>" + "<destination-directory=" + out.string() +
            "/><destination-zipfile=entries.zip>"
            "<files-selection=*.*>";
        peaks[k][0] = engineChild(engines + "/zips140.qora", "qorazip", "zipstatus",
                                  "ziperrorstring", options, work)
                          .peakKiB;
        fs::remove_all(dest);
        peaks[k][1] =
            engineChild(engines + "/unzips140.qora", "qoraunzip", "unzipstatus", "unziperrorstring",
                        "<zipfile=" + (out / "entries.zip").string() +
                            "><files-selection=*.*><password=" + kPassword +
                            "><destination-path=" + dest.string() + "/>",
                        work)
                .peakKiB;
        fs::remove_all(root);
    }
    const double entries = counts[1] - counts[0];
    std::printf(
        "memory per entry (names of about 20 bytes): compression %.0f bytes, extraction %.0f bytes "
        "(peak for %d entries against %d; target about 100)\n",
        double(peaks[1][0] - peaks[0][0]) * 1024.0 / entries,
        double(peaks[1][1] - peaks[0][1]) * 1024.0 / entries, counts[1], counts[0]);
}

int main(int argc, char** argv)
{
    if (argc == 8 && std::string(argv[1]) == "--engine-job")
        return engineMain(argv);
    const std::string engines = ENGINE_DIR;
    fs::path work;
    if (argc > 1) {
        work = argv[1];
        fs::create_directories(work);
    } else {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-zip-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            return 1;
        work = tmpl;
    }
    if (const char* only = std::getenv("BENCH_ZIP_ENTRIES_ONLY"); only && *only) {
        std::printf("load average: %.2f (2 cores, shared)\n", loadNow());
        entryMemory(engines, work);
        if (argc <= 1)
            fs::remove_all(work);
        return 0;
    }
    const fs::path src = work / "kaynak", out = work / "arsiv", dest = work / "acilan",
                   peerDest = work / "7z-acilan", plainDest = work / "duz-yazim";
    fs::remove_all(src);
    std::printf("building the tree in %s ...\n", src.c_str());
    auto files = makeTree(src);
    uint64_t total = 0;
    for (const auto& f : files)
        total += fs::file_size(src / f.relative);
    const double mb = double(total) / 1e6;
    std::printf("tree: %zu files, %.1f MB\n\n", files.size(), mb);
    shell("sync");

    // The engines through interface1, each job in a child process.
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string zipOptions = std::string("<password=") + kPassword +
                                   "><recurse-on-subfolders><include-system-and-hidden-files>"
                                   "<zip-compression-mode=create-new-zipfile><compression-level=6>"
                                   "<directory-with-the-files-to-compress=" +
                                   src.string() + "/>" + "<destination-directory=" + out.string() +
                                   "/><destination-zipfile=bench.zip>"
                                   "<files-selection=*.*>";
    const std::string unzipOptions = "<zipfile=" + (out / "bench.zip").string() +
                                     "><files-selection=*.*>" + "<password=" + kPassword +
                                     "><destination-path=" + dest.string() + "/>" +
                                     "<file-extraction-mode=overwrite>";

    // One-core limit of compression: read each file, crc32, deflate 6,
    // encrypt the stream and write it to one file, all on this thread.
    std::vector<uint64_t> streamSizes(files.size());
    uint64_t compressedTotal = 0;
    const fs::path streamFile = work / "limit-streams";
    auto deflateRun = [&] {
        Child c;
        const auto t0 = Clock::now();
        const double c0 = cpuNow();
        compressedTotal = 0;
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        const int out = open(streamFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string s;
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string data = readWhole(src / files[i].relative);
            const uLong crc =
                crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
            deflateReset(&z);
            s.assign(12 + deflateBound(&z, uLong(data.size())), '\0');
            s[11] = char(crc >> 24);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            z.avail_in = uInt(data.size());
            z.next_out = reinterpret_cast<Bytef*>(s.data()) + 12;
            z.avail_out = uInt(s.size() - 12);
            deflate(&z, Z_FINISH);
            s.resize(12 + z.total_out);
            qzcore::zip::Cipher(kPassword).encrypt(reinterpret_cast<unsigned char*>(s.data()),
                                                   s.size());
            if (write(out, s.data(), s.size()) != ssize_t(s.size()))
                std::exit(1);
            streamSizes[i] = s.size();
            compressedTotal += s.size();
        }
        close(out);
        deflateEnd(&z);
        c.elapsed = seconds(t0, Clock::now());
        c.cpu = cpuNow() - c0;
        return c;
    };
    // One-core limit of extraction: read the streams back, decrypt, inflate,
    // crc32 and write each file, all on this thread.
    auto inflateRun = [&] {
        Child c;
        fs::remove_all(plainDest);
        const auto t0 = Clock::now();
        const double c0 = cpuNow();
        z_stream z{};
        inflateInit2(&z, -MAX_WBITS);
        const int in = open(streamFile.c_str(), O_RDONLY);
        std::string buf, s;
        for (size_t i = 0; i < files.size(); ++i) {
            s.resize(streamSizes[i]);
            if (read(in, s.data(), s.size()) != ssize_t(s.size()))
                std::exit(1);
            qzcore::zip::Cipher(kPassword).decrypt(reinterpret_cast<unsigned char*>(s.data()),
                                                   s.size());
            buf.resize(files[i].size);
            inflateReset(&z);
            z.next_in = reinterpret_cast<Bytef*>(s.data()) + 12;
            z.avail_in = uInt(s.size() - 12);
            z.next_out = reinterpret_cast<Bytef*>(buf.data());
            z.avail_out = uInt(buf.size());
            inflate(&z, Z_FINISH);
            volatile uLong crc =
                crc32(0, reinterpret_cast<const Bytef*>(buf.data()), uInt(buf.size()));
            (void)crc;
            const fs::path p = plainDest / files[i].relative;
            fs::create_directories(p.parent_path());
            writeWhole(p, buf);
        }
        close(in);
        inflateEnd(&z);
        c.elapsed = seconds(t0, Clock::now());
        c.cpu = cpuNow() - c0;
        return c;
    };

    // Rounds of every measurement, interleaved so that other load on the
    // machine falls on all of them alike; the best round of each counts.
    const char* runsText = std::getenv("BENCH_ZIP_RUNS");
    const int runs = std::max(1, runsText ? std::atoi(runsText) : 3);
    Child zip, unzip, deflateLimitRun, inflateLimitRun, peerZip, peerUnzip;
    long zipPeak = 0, unzipPeak = 0;
    uint64_t archiveBytes = 0, peerBytes = 0;
    auto best = [](Child& kept, const Child& c) {
        if (kept.elapsed == 0 || c.elapsed < kept.elapsed)
            kept = c;
    };
    std::vector<double> loads;
    for (int round = 0; round < runs; ++round) {
        loads.push_back(loadNow());
        std::printf("round %d of %d (load %.2f) ...\n", round + 1, runs, loads.back());
        std::fflush(stdout);
        const Child z = engineChild(engines + "/zips140.qora", "qorazip", "zipstatus",
                                    "ziperrorstring", zipOptions, work);
        zipPeak = std::max(zipPeak, z.peakKiB);
        best(zip, z);
        archiveBytes = fs::exists(out / "bench.zip") ? fs::file_size(out / "bench.zip") : 0;
        fs::remove_all(dest);
        const Child u = engineChild(engines + "/unzips140.qora", "qoraunzip", "unzipstatus",
                                    "unziperrorstring", unzipOptions, work);
        unzipPeak = std::max(unzipPeak, u.peakKiB);
        best(unzip, u);
        best(deflateLimitRun, deflateRun());
        best(inflateLimitRun, inflateRun());
        fs::remove(work / "peer.zip");
        fs::remove_all(peerDest);
        best(peerZip, shellChild("cd '" + src.string() + "' && 7z a -tzip -mem=ZipCrypto -p" +
                                 kPassword + " '" + (work / "peer.zip").string() + "' '*' -r"));
        peerBytes = fs::exists(work / "peer.zip") ? fs::file_size(work / "peer.zip") : 0;
        best(peerUnzip, shellChild("7z x -y -p" + std::string(kPassword) + " -o'" +
                                   peerDest.string() + "' '" + (work / "peer.zip").string() + "'"));
    }
    zip.peakKiB = zipPeak;
    unzip.peakKiB = unzipPeak;
    const double deflateLimit = mb / deflateLimitRun.elapsed, deflateCpu = deflateLimitRun.cpu;
    const double inflateLimit = mb / inflateLimitRun.elapsed, inflateCpu = inflateLimitRun.cpu;
    const double peerZipTime = peerZip.elapsed, peerUnzipTime = peerUnzip.elapsed;
    std::printf("\n");

    const double zipRate = mb / zip.elapsed, unzipRate = mb / unzip.elapsed;
    const double peerZipRate = mb / peerZipTime, peerUnzipRate = mb / peerUnzipTime;
    std::printf("%-34s %10s %10s %10s\n", "", "MB/s", "seconds", "cpu s");
    std::printf("%-34s %10.1f %10.2f %10.2f   result %d, archive %.1f MB (%.1f%% of the tree)\n",
                "engine compression (level 6, pw)", zipRate, zip.elapsed, zip.cpu, zip.status,
                double(archiveBytes) / 1e6, 100.0 * double(archiveBytes) / double(total));
    std::printf("%-34s %10.1f %10.2f %10.2f   result %d\n", "engine extraction", unzipRate,
                unzip.elapsed, unzip.cpu, unzip.status);
    std::printf("%-34s %10.1f %10.2f %10.2f   (deflate streams %.1f MB)\n",
                "limit: zlib deflate 6 + crc32", deflateLimit, mb / deflateLimit, deflateCpu,
                double(compressedTotal) / 1e6);
    std::printf("%-34s %10.1f %10.2f %10.2f\n", "limit: inflate + crc32 + writes", inflateLimit,
                mb / inflateLimit, inflateCpu);
    std::printf("%-34s %10.1f %10.2f %10.2f   result %d, archive %.1f MB\n",
                "7-Zip compression (ZipCrypto)", peerZipRate, peerZipTime, peerZip.cpu,
                peerZip.status, double(peerBytes) / 1e6);
    std::printf("%-34s %10.1f %10.2f %10.2f   result %d\n", "7-Zip extraction", peerUnzipRate,
                peerUnzipTime, peerUnzip.cpu, peerUnzip.status);
    std::printf("\n");
    std::printf(
        "compression: %.2fx its one-core limit (target >= 1.8), %.2fx 7-Zip (target >= 3)\n",
        zipRate / deflateLimit, zipRate / peerZipRate);
    std::printf(
        "extraction:  %.2fx its one-core limit (target >= 1.8), %.2fx 7-Zip (target >= 2)\n",
        unzipRate / inflateLimit, unzipRate / peerUnzipRate);
    std::printf("processor time: compression %.2f s against the limit's %.2f s (%.1f%%), "
                "extraction %.2f s against %.2f s "
                "(%.1f%%)\n",
                zip.cpu, deflateCpu, 100.0 * deflateCpu / zip.cpu, unzip.cpu, inflateCpu,
                100.0 * inflateCpu / unzip.cpu);
    std::printf("peak memory: compression %.1f MB, extraction %.1f MB (peak resident size of the "
                "host process; target < 64 MB)\n",
                double(zip.peakKiB) / 1024.0, double(unzip.peakKiB) / 1024.0);

    entryMemory(engines, work);
    std::printf("load average at the start of each round:");
    for (double l : loads)
        std::printf(" %.2f", l);
    std::printf(" (2 cores, shared)\n");
    if (argc <= 1)
        fs::remove_all(work);
    return zip.status == 0 && unzip.status == 0 ? 0 : 1;
}
