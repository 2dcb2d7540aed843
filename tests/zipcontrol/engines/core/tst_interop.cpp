// Archives written by the core are read by 7-Zip and Python's zipfile with
// the same bytes, names, folders, times and permissions; archives written by
// 7-Zip and Python's zipfile are extracted and tested by the core.
#include "CoreTesting.h"

#include <sstream>

using namespace coretest;

namespace {

const char* const kPassword = "gizli Şifre 7";
const char* const kPeerPassword = "gizli sifre 7";

time_t localTime(int y, int mo, int d, int h, int mi, int s)
{
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

// A small tree with text, random, empty, non-ASCII, executable and hidden
// files, a nested folder and an empty folder; odd-second times.
void makeTree(const TempDir& d)
{
    writeFile(d / "a.txt", textBytes(100000, 1));
    writeFile(d / "sub/b.bin", randomBytes(300000, 2));
    writeFile(d / "sub/deep/c.txt", textBytes(2500000, 3));
    writeFile(d / "empty.dat", "");
    writeFile(d / "Türkçe ılık.txt", textBytes(5000, 4));
    writeFile(d / "run.sh", "#!/bin/sh\necho merhaba\n");
    fs::permissions(d / "run.sh", fs::perms(0755));
    writeFile(d / ".gizli", "hidden\n");
    fs::create_directories(d / "sub/bos");
    time_t t = localTime(2021, 6, 15, 10, 20, 31);
    for (auto& p : fs::recursive_directory_iterator(d.path()))
        if (p.is_regular_file())
            setMtime(p.path(), t += 7);
}

struct WriteCase {
    int level;
    bool password;
};

class CoreWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(CoreWrites, PeersReadTheSameTree)
{
    const WriteCase c = GetParam();
    TempDir src, work;
    makeTree(src);
    const fs::path archive = work / "arsiv.zip";
    auto job = zipJob(src, archive);
    job.level = c.level;
    if (c.password)
        job.password = kPassword;
    ASSERT_EQ(compress(job), 0);

    const std::string pw = c.password ? " -p" + quote(kPassword) : std::string(" -p");
    std::string out;
    ASSERT_EQ(run("7z t" + pw + " " + quote(archive.string()), &out), 0) << out;
    TempDir by7z;
    ASSERT_EQ(
        run("7z x -y" + pw + " -o" + quote(by7z.path().string()) + " " + quote(archive.string()),
            &out),
        0)
        << out;
    EXPECT_EQ(snapshot(by7z.path()), snapshot(src.path()));
    EXPECT_TRUE(fs::is_directory(by7z / "sub/bos"));
    // DOS time keeps even seconds.
    EXPECT_EQ(mtimeOf(by7z / "sub/deep/c.txt"), mtimeOf(src / "sub/deep/c.txt") / 2 * 2);

    TempDir byPython;
    const std::string script = "import zipfile,sys,time,os\n"
                               "z=zipfile.ZipFile(sys.argv[1])\n"
                               "pw=sys.argv[3].encode() if len(sys.argv)>3 else None\n"
                               "assert z.testzip() is None if pw is None else True\n"
                               "z.extractall(sys.argv[2], pwd=pw)\n"
                               "for i in z.infolist():\n"
                               "  print(i.filename+'\\t'+'%04d%02d%02d%02d%02d%02d' % i.date_time, "
                               "oct(i.external_attr>>16), i.create_system)\n";
    ASSERT_EQ(run("python3 -c " + quote(script) + " " + quote(archive.string()) + " " +
                      quote(byPython.path().string()) +
                      (c.password ? " " + quote(kPassword) : std::string()),
                  &out),
              0)
        << out;
    EXPECT_EQ(snapshot(byPython.path()), snapshot(src.path()));

    // Names (folders with "/"), times as local DOS time, Unix modes, made on Unix.
    std::map<std::string, std::string> listed;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            listed[line.substr(0, tab)] = line.substr(tab + 1);
    }
    for (const char* f : {"a.txt", "sub/b.bin", "sub/deep/c.txt", "empty.dat", "Türkçe ılık.txt",
                          "run.sh", ".gizli"}) {
        ASSERT_TRUE(listed.count(f)) << f << "\n" << out;
        const time_t t = mtimeOf(src / f);
        struct tm tm {};
        localtime_r(&t, &tm);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec / 2 * 2);
        const std::string mode = std::string(f) == "run.sh" ? "0o100755" : "0o100644";
        EXPECT_EQ(listed[f], std::string(stamp) + " " + mode + " 3") << f;
    }
    for (const char* d : {"sub/", "sub/deep/", "sub/bos/"})
        EXPECT_TRUE(listed.count(d)) << d << "\n" << out;
}

INSTANTIATE_TEST_SUITE_P(Levels, CoreWrites,
                         ::testing::Values(WriteCase{6, true}, WriteCase{0, true},
                                           WriteCase{9, false}, WriteCase{1, false},
                                           WriteCase{0, false}));

struct PeerCase {
    const char* name;
    std::string command;  // run in the source folder; %A is the archive
    bool encrypted;
};

class PeerWrites : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerWrites, CoreExtractsAndTestsThem)
{
    const PeerCase c = GetParam();
    TempDir src, work;
    makeTree(src);
    const fs::path archive = work / "peer.zip";
    std::string cmd = c.command;
    cmd.replace(cmd.find("%A"), 2, quote(archive.string()));
    std::string out;
    ASSERT_EQ(run("cd " + quote(src.path().string()) + " && " + cmd, &out), 0) << out;

    TempDir dest;
    auto job = unzipJob(archive, dest);
    job.password = kPeerPassword;  // 7-Zip takes only ASCII passwords for ZipCrypto
    EXPECT_EQ(extract(job), 0);
    EXPECT_EQ(snapshot(dest.path()), snapshot(src.path()));
    EXPECT_EQ(fs::status(dest / "run.sh").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);

    job.test = true;
    EXPECT_EQ(extract(job), 0);
    if (c.encrypted) {
        // ZipCrypto tells a wrong password by one byte of an entry's header:
        // about one entry in 256 passes that check (an empty one then even
        // extracts). Of three wrong passwords at least one is refused
        // outright; none is taken for the right one.
        int refused = 0;
        for (const char* wrong : {"yanlis", "hatali", "baska"}) {
            job.password = wrong;
            const int result = extract(job);
            EXPECT_NE(result, 0) << wrong;
            refused += result == qzcore::code::unzipBadPassword;
        }
        EXPECT_GE(refused, 1);
    }
}

const char* const kPythonZip = "python3 -c 'import zipfile,os,sys\n"
                               "z=zipfile.ZipFile(sys.argv[1],\"w\",int(sys.argv[2]))\n"
                               "for r,ds,fs in os.walk(\".\"):\n"
                               "  for d in ds: z.write(os.path.join(r,d)[2:])\n"
                               "  for f in fs: z.write(os.path.join(r,f)[2:])\n' %A ";

INSTANTIATE_TEST_SUITE_P(
    Peers, PeerWrites,
    ::testing::Values(PeerCase{"7z_deflate_zipcrypto",
                               "7z a -tzip -mm=Deflate -mem=ZipCrypto -p'gizli sifre 7' %A '*' -r",
                               true},
                      PeerCase{"7z_deflate", "7z a -tzip -mm=Deflate %A '*' -r", false},
                      PeerCase{"7z_store_zipcrypto",
                               "7z a -tzip -mm=Copy -mem=ZipCrypto -p'gizli sifre 7' %A '*' -r",
                               true},
                      PeerCase{"7z_store", "7z a -tzip -mm=Copy %A '*' -r", false},
                      PeerCase{"python_deflated", std::string(kPythonZip) + "8", false},
                      PeerCase{"python_stored", std::string(kPythonZip) + "0", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Adding to an archive another program wrote copies its entries unchanged,
// data descriptors included, and both peers still read the whole archive.
TEST(PeerArchives, CoreAddsToThemAndPeersStillReadThem)
{
    const std::string streamed = "python3 -c 'import zipfile,sys\n"
                                 "z=zipfile.ZipFile(sys.stdout.buffer,\"w\",zipfile.ZIP_DEFLATED)\n"
                                 "for n in [\"one.txt\",\"two.txt\"]:\n"
                                 "  with z.open(n,\"w\") as f: f.write(n.encode()*3000)\n"
                                 "z.close()' | cat > %A";
    const std::string sevenZip =
        "printf 'one.txt%.0s' $(seq 3000) > one.txt && printf 'two.txt%.0s' $(seq 3000) > two.txt"
        " && 7z a -tzip -mem=ZipCrypto -p'gizli sifre 7' %A one.txt two.txt";
    for (const auto& [command, password] :
         {std::pair{streamed, std::string()}, std::pair{sevenZip, std::string(kPeerPassword)}}) {
        TempDir work, src;
        const fs::path archive = work / "peer.zip";
        std::string cmd = command;
        cmd.replace(cmd.find("%A"), 2, quote(archive.string()));
        std::string out;
        ASSERT_EQ(run("cd " + quote(work.path().string()) + " && " + cmd, &out), 0) << out;
        writeFile(src / "three.txt", textBytes(20000, 5));
        auto job = zipJob(src, archive);
        job.password = password;
        ASSERT_EQ(compress(job), 0);
        ASSERT_EQ(run("7z t -p" + quote(password) + " " + quote(archive.string()), &out), 0) << out;
        TempDir dest;
        auto x = unzipJob(archive, dest);
        x.password = password;
        ASSERT_EQ(extract(x), 0);
        std::string one, two;
        for (int i = 0; i < 3000; ++i)
            one += "one.txt", two += "two.txt";
        EXPECT_EQ(snapshot(dest.path()),
                  (std::map<std::string, std::string>{
                      {"one.txt", one}, {"two.txt", two}, {"three.txt", textBytes(20000, 5)}}));
    }
}

}  // namespace

namespace {

// Names that are not UTF-8 are stored as their bytes without the language-
// encoding flag, UTF-8 names with it, ASCII names without: Python's zipfile
// reads the archive (as code page 437 where the flag is missing, which gives
// the bytes back), 7-Zip tests it, and the core extracts every name byte for
// byte, also from an archive 7-Zip wrote.
TEST(EntryNames, BytesThatAreNotUtf8ComeBackUnchanged)
{
    TempDir src, work;
    const std::map<std::string, int> names = {
        {"plain.txt", 0},
        {"caf\xe9.txt", 0},           // Latin-1
        {"kay\xc4\xb1t.txt", 0x800},  // kayıt.txt
        {"d\xfc/\xff\xfe.bin", 0},    // folder and file not UTF-8
        {"d\xfc/", 0},
        {"over\xc0\xaflong.txt", 0},       // an overlong "/" is not UTF-8
        {"sur\xed\xa0\x80rogate.txt", 0},  // nor is a surrogate
    };
    for (const auto& [name, flag] : names)
        if (name.back() != '/')
            writeFile(src / name, "içerik " + name);
    const fs::path archive = work / "names.zip";
    ASSERT_EQ(compress(zipJob(src, archive)), 0);

    const std::string script =
        "import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist():\n"
        "  raw=i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
        "  print(raw.hex(), i.flag_bits & 0x800)\n";
    std::string out;
    ASSERT_EQ(run("python3 -c " + quote(script) + " " + quote(archive.string()), &out), 0) << out;
    std::map<std::string, int> seen;
    std::istringstream lines(out);
    for (std::string hex; lines >> hex;) {
        int flag = 0;
        lines >> flag;
        std::string raw;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            raw += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        seen[raw] = flag;
    }
    EXPECT_EQ(seen, names);
    ASSERT_EQ(run("7z t " + quote(archive.string()), &out), 0) << out;

    TempDir dest;
    ASSERT_EQ(extract(unzipJob(archive, dest)), 0);
    EXPECT_EQ(snapshot(dest.path()), snapshot(src.path()));

    const fs::path peer = work / "7z.zip";
    ASSERT_EQ(run("cd " + quote(src.path().string()) + " && 7z a -tzip " + quote(peer.string()) +
                      " . >/dev/null",
                  &out),
              0)
        << out;
    TempDir fromPeer;
    ASSERT_EQ(extract(unzipJob(peer, fromPeer)), 0);
    EXPECT_EQ(snapshot(fromPeer.path()), snapshot(src.path()));
}

}  // namespace
