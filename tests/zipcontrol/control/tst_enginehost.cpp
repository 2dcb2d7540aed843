// The engine host: checksum, folder helpers, the private engine folder, the
// writing, checking and loading of the embedded engines, and the calls.

#include "ControlTestSupport.h"
#include "EngineHost.h"
#include "ScriptedSeam.h"

#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using qorazip::ControlError;
using qorazip::EngineHost;
using qorazip::EngineKind;
using namespace testsupport;

namespace {

// Gives the permission bits of the path itself, including the setuid, setgid and sticky bits. It
// answers 0 when the path cannot be examined, which no check here expects, so a missing folder
// fails its comparison.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    // lstat rather than stat, so a symbolic link reports its own mode and is not followed to its
    // target.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // The mask drops the file-type bits. A folder made private reads as S_IFDIR|0700 and becomes
    // 0700, so it can be compared with mode_t(0700).
    return st.st_mode & 07777;
}

// Runs `f` with TMPDIR pointed at `folder`, then restores it.
template <typename F>
void withTemp(const QString& folder, F f)
{
    // The PrivateTemp member has already set TMPDIR before any slot runs, so the value saved here
    // is that private folder.
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(folder));
    // A failing QVERIFY or QCOMPARE inside f returns only from the lambda, so the restore below
    // still runs and later slots see the private TMPDIR again.
    f();
    qputenv("TMPDIR", saved);
}

}  // namespace

// Each slot works in its own subfolder of temp_ and hands it to EngineHost through withTemp, so
// the engine folders that different slots build never meet.
class TestEngineHost : public QObject {
    Q_OBJECT

    PrivateTemp temp_;

private slots:
    // Each *_data slot fills rows that QtTest feeds, one run per row, to the slot without the
    // suffix; the values arrive there through QFETCH.
    void checksum_data();
    void checksum();
    void checksumOfFile();
    void hiLoWord_data();
    void hiLoWord();
    void temporaryFolder_data();
    void temporaryFolder();
    void createNewDirectory();
    void unsafeEngineFolder_data();
    void unsafeEngineFolder();
    void unloadableLibrary();
    void firstInitWritesPrivateFolderAndLoads();
    void damagedEngineIsRewritten();
    void engineThatCannotBeRewrittenIsNeverLoaded_data();
    void engineThatCannotBeRewrittenIsNeverLoaded();
    void callsCutTextsAtTheirNul();
};

void TestEngineHost::checksum_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty") << QByteArray() << 0;
    // s1 = 294, s2 = 586: sums start from 0, not from 1.
    QTest::newRow("abc") << QByteArray("abc") << 38404390;
    // s1 reaches exactly 65531, which is not reduced ...
    QTest::newRow("s1 at its modulus") << (QByteArray(256, char(255)) + char(251)) << 109707259;
    // ... while 65535 is reduced modulo 65531 (not 65521) to 4.
    QTest::newRow("s1 above its modulus") << QByteArray(257, char(255)) << 109903876;
    // Four runs of 0 to 255. If bytes were read as signed char, half of them would subtract from
    // the sums, and the expected value would not come out.
    QByteArray ramp;
    for (int i = 0; i < 1024; ++i)
        ramp.append(char(i & 0xFF));
    QTest::newRow("bytes above 127 count unsigned") << ramp << 1274609157;
}

void TestEngineHost::checksum()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);
    // In the abc row, the sums from the row's comment pack as 586 * 65536 + 294 = 38404390.
    QCOMPARE(EngineHost::Adler32(bytes), expected);
}

void TestEngineHost::checksumOfFile()
{
    const QString path = temp_.freshFolder(QStringLiteral("sum")) + QStringLiteral("/f.bin");
    const QByteArray bytes = noise(200000, 7);
    writeFile(path, bytes);
    // The checksum read from disk must equal the in-memory one over the same bytes. A missing file
    // gives nullopt rather than a number.
    QCOMPARE(EngineHost::Adler32file(path), std::optional<int32_t>(EngineHost::Adler32(bytes)));
    QCOMPARE(EngineHost::Adler32file(path + QStringLiteral(".missing")), std::nullopt);
}

void TestEngineHost::hiLoWord_data()
{
    QTest::addColumn<int>("lo");
    QTest::addColumn<int>("hi");
    QTest::addColumn<int>("expected");
    // This row packs the same sums as the abc checksum, so SetHILOword(294, 586) must give that
    // row's 38404390.
    QTest::newRow("plain") << 294 << 586 << 38404390;
    // Only the low 16 bits of each value count: 0x12345 keeps 0x2345 and 0x6789A keeps 0x789A,
    // giving 0x789A2345.
    QTest::newRow("only the low 16 bits of each") << 0x12345 << 0x6789A << int(0x789A2345);
    // 0xFFFF in the upper half sets the top bit, so the packed int 0xFFFF0001 is negative.
    QTest::newRow("upper half may set the sign") << 1 << 0xFFFF << int(0xFFFF0001u);
}

void TestEngineHost::hiLoWord()
{
    QFETCH(int, lo);
    QFETCH(int, hi);
    QFETCH(int, expected);
    QCOMPARE(EngineHost::SetHILOword(lo, hi), expected);
}

void TestEngineHost::temporaryFolder_data()
{
    QTest::addColumn<QByteArray>("tmpdir");
    QTest::addColumn<QString>("expected");
    QTest::newRow("set") << QByteArray("/var/tmp/x") << QStringLiteral("/var/tmp/x/");
    QTest::newRow("set with slash") << QByteArray("/var/tmp/x/") << QStringLiteral("/var/tmp/x/");
    // An empty TMPDIR is treated like an unset one and falls back to /tmp/.
    QTest::newRow("empty") << QByteArray("") << QStringLiteral("/tmp/");
}

void TestEngineHost::temporaryFolder()
{
    QFETCH(QByteArray, tmpdir);
    QFETCH(QString, expected);
    // The variable is saved by hand here rather than through withTemp, because this slot also
    // unsets it between the two calls.
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmpdir);
    const QString got = EngineHost::GetTempPathString();
    qunsetenv("TMPDIR");
    const QString unset = EngineHost::GetTempPathString();
    // TMPDIR is restored before either comparison. A failing QCOMPARE returns at once and would
    // otherwise leave it pointing at the row's folder for later slots.
    qputenv("TMPDIR", saved);
    QCOMPARE(got, expected);
    QCOMPARE(unset, QStringLiteral("/tmp/"));
}

void TestEngineHost::createNewDirectory()
{
    const QString base = temp_.freshFolder(QStringLiteral("mk"));

    // A whole chain, each new folder private.
    const QString chain = base + QStringLiteral("/a/b/c");
    QVERIFY(EngineHost::CreateNewDirectory(chain));
    QVERIFY(QFileInfo(chain).isDir());
    // Both the first and the last link of the chain are checked, so every level created must be
    // private, not just the leaf.
    QCOMPARE(modeOf(base + QStringLiteral("/a")), mode_t(0700));
    QCOMPARE(modeOf(chain), mode_t(0700));

    // An existing folder: true, and nothing in it or about it changes.
    const QString existing = base + QStringLiteral("/open");
    QVERIFY(QDir().mkpath(existing));
    ::chmod(QFile::encodeName(existing).constData(), 0755);
    writeFile(existing + QStringLiteral("/keep.txt"), "kept");
    // A trailing "/" on an existing folder is accepted and leaves the folder's mode and its
    // contents as they were.
    QVERIFY(EngineHost::CreateNewDirectory(existing + QLatin1Char('/')));
    QCOMPARE(modeOf(existing), mode_t(0755));
    QCOMPARE(readFile(existing + QStringLiteral("/keep.txt")), QByteArray("kept"));

    // A file where the folder should be.
    writeFile(base + QStringLiteral("/file"), "x");
    // A regular file at the requested path makes the call answer false rather than succeed or
    // replace it.
    QVERIFY(!EngineHost::CreateNewDirectory(base + QStringLiteral("/file")));
}

void TestEngineHost::unsafeEngineFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("owned by another user") << QStringLiteral("owner");
    QTest::newRow("readable by others") << QStringLiteral("0755");
    QTest::newRow("writable by the group") << QStringLiteral("0770");
    QTest::newRow("symbolic link to a private folder") << QStringLiteral("link");
    QTest::newRow("a file in its place") << QStringLiteral("file");
}

void TestEngineHost::unsafeEngineFolder()
{
    QFETCH(QString, kind);
    // Every row gets its own freshly emptied folder, so one row's leftover engine folder cannot
    // affect another.
    const QString tmp = temp_.freshFolder(QStringLiteral("unsafe-") + kind);
    // This is the path the host looks at under its temporary folder, as named by engineFolderName.
    const QString folder = tmp + QLatin1Char('/') + PrivateTemp::engineFolderName();
    const QByteArray nativeFolder = QFile::encodeName(folder);
    if (kind == QLatin1String("file")) {
        writeFile(folder, "not a folder");
    } else if (kind == QLatin1String("link")) {
        const QString real = tmp + QStringLiteral("/real");
        QVERIFY(QDir().mkpath(real));
        ::chmod(QFile::encodeName(real).constData(), 0700);
        // The link's target is a real 0700 folder of this user, so only the link itself makes the
        // path unacceptable.
        QVERIFY(QFile::link(real, folder));
    } else {
        // For "owner" the mode is a private 0700, so that only the ownership differs; the other
        // two rows open the mode to others or to the group.
        QVERIFY(QDir().mkpath(folder));
        ::chmod(nativeFolder.constData(), kind == QLatin1String("owner")  ? 0700
                                          : kind == QLatin1String("0755") ? 0755
                                                                          : 0770);
        // chown to another user id only succeeds for root; otherwise the row is skipped instead of
        // failing.
        if (kind == QLatin1String("owner") && ::chown(nativeFolder.constData(), 65534, 65534) != 0)
            QSKIP("giving a folder to another user needs root");
    }

    withTemp(tmp, [&] {
        // Both engine kinds must refuse the same folder.
        for (const EngineKind& engine : {qorazip::UnzipClass, qorazip::ZipClass}) {
            EngineHost host(engine);
            try {
                // Reaching the QFAIL means Init returned normally and so accepted the folder.
                host.Init(false);
                QFAIL("Init accepted an engine folder that others can change");
            } catch (const ControlError& e) {
                QCOMPARE(e.number(), 5001);
                QVERIFY(e.description().startsWith(
                    QStringLiteral("Unexpected error , please contact the developer ")));
                QVERIFY(e.description().contains(QLatin1Char('@')));
            }
            // The host must also stay unloaded after the refusal, checked outside the try so it
            // holds whichever way Init left.
            QVERIFY(!host.IsLoaded());
        }
    });
    // Nothing was written into it.
    if (kind != QLatin1String("file"))
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

void TestEngineHost::unloadableLibrary()
{
    // A resource the control does not hold gives an empty file, which no
    // loader accepts: the message box, through the program's seam, once at
    // Init and again at every call, which then answers 0.
    ScriptedSeam seam;
    const QString tmp = temp_.freshFolder(QStringLiteral("unloadable"));
    withTemp(tmp, [&] {
        // Unlike the unsafe-folder rows, Init here does not throw; it reports through the message
        // box and leaves the host unloaded.
        EngineHost host(EngineKind{"TestClass", 9, "missing.qora"});
        host.Init(false);
        QVERIFY(!host.IsLoaded());
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text, QStringLiteral("error loading the dll"));
        QCOMPARE(seam.messages[0].title, QStringLiteral("QoraZip"));
        QCOMPARE(seam.messages[0].buttons, seam::Buttons::Ok);

        QString text1(10, QLatin1Char(' '));
        QString text2 = QStringLiteral("x");
        QCOMPARE(host.CallWindow2(QStringLiteral("unzipstatus"), text1, text2, 0), 0);
        // The failed call leaves the caller's text exactly as passed, all 10 spaces.
        QCOMPARE(text1, QString(10, QLatin1Char(' ')));
        QCOMPARE(host.ask(QStringLiteral("zipstatus")), 0);
        // One box from Init plus one from each of the two calls gives 3.
        QCOMPARE(seam.messages.size(), 3);
        QCOMPARE(seam.lastText(), QStringLiteral("error loading the dll"));
    });
}

void TestEngineHost::firstInitWritesPrivateFolderAndLoads()
{
    const QString tmp = temp_.freshFolder(QStringLiteral("first"));
    withTemp(tmp, [&] {
        EngineHost unzip(qorazip::UnzipClass);
        EngineHost zip(qorazip::ZipClass);
        // Both hosts share one engine folder, and each writes only its own file into it.
        unzip.Init(false);
        zip.Init(false);
        QVERIFY(unzip.IsLoaded());
        QVERIFY(zip.IsLoaded());
    });
    const QString folder = tmp + QLatin1Char('/') + PrivateTemp::engineFolderName();
    QCOMPARE(modeOf(folder), mode_t(0700));
    // Sorting by name fixes the order of the two expected files. Hidden files are listed too, so
    // no stray temporary file may remain.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("unzips140.qora"), QStringLiteral("zips140.qora")}));
    // The bytes on disk are exactly the engine libraries of the build.
    QCOMPARE(readFile(folder + QStringLiteral("/unzips140.qora")),
             readFile(QStringLiteral(QORAZIP_TEST_UNZIP_ENGINE)));
    QCOMPARE(readFile(folder + QStringLiteral("/zips140.qora")),
             readFile(QStringLiteral(QORAZIP_TEST_ZIP_ENGINE)));
    // This guards against both sides of the comparison above being empty, which would make it pass
    // trivially.
    QVERIFY(!readFile(folder + QStringLiteral("/zips140.qora")).isEmpty());
}

void TestEngineHost::damagedEngineIsRewritten()
{
    const QString tmp = temp_.freshFolder(QStringLiteral("damaged"));
    const QString file =
        tmp + QLatin1Char('/') + PrivateTemp::engineFolderName() + QStringLiteral("/zips140.qora");
    // A first Init writes the good engine, which is then read back as the reference.
    withTemp(tmp, [&] { EngineHost(qorazip::ZipClass).Init(false); });
    const QByteArray good = readFile(file);
    QVERIFY(!good.isEmpty());

    // A new file in its place (the loaded one must not change under the
    // loader's feet).
    QByteArray bad = good;
    // XOR with a nonzero value always changes the last byte while keeping the size, so only the
    // content differs from the good file.
    bad[bad.size() - 1] = char(bad.at(bad.size() - 1) ^ 0x5A);
    writeFile(file + QStringLiteral(".new"), bad);
    QVERIFY(::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(),
                     QFile::encodeName(file).constData()) == 0);
    QCOMPARE(readFile(file), bad);
    withTemp(tmp, [&] {
        EngineHost host(qorazip::ZipClass);
        host.Init(false);
        QVERIFY(host.IsLoaded());
    });
    // The second Init must have put back the original bytes, not merely loaded something.
    QCOMPARE(readFile(file), good);
}

void TestEngineHost::engineThatCannotBeRewrittenIsNeverLoaded_data()
{
    QTest::addColumn<QString>("obstacle");
    // A stale file, and a file size limit that stops the rewrite (which even
    // root must obey).
    QTest::newRow("stale file, write refused") << QStringLiteral("limit");
    // A folder where the engine file should be.
    QTest::newRow("folder in its place") << QStringLiteral("folder");
}

void TestEngineHost::engineThatCannotBeRewrittenIsNeverLoaded()
{
    QFETCH(QString, obstacle);
    const QString tmp = temp_.freshFolder(QStringLiteral("stuck-") + obstacle);
    const QString folder = tmp + QLatin1Char('/') + PrivateTemp::engineFolderName();
    QVERIFY(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QString file = folder + QStringLiteral("/zips140.qora");

    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // With SIGXFSZ ignored, writing past the size limit makes the write fail instead of killing
    // the test process.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (obstacle == QLatin1String("limit")) {
        // The stale file is written before the limit is lowered, so only the engine's rewrite
        // meets the limit.
        writeFile(file, "stale engine");
        struct rlimit small = saved;
        small.rlim_cur = 4096;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    } else {
        // A non-empty folder at the engine file's name, which a plain file write cannot replace.
        QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));
    }

    bool threw = false;
    // Starts true, so the final check passes only if IsLoaded actually answered false.
    bool loaded = true;
    withTemp(tmp, [&] {
        EngineHost host(qorazip::ZipClass);
        try {
            host.Init(false);
        } catch (const ControlError& e) {
            threw = e.number() == 5001;
        }
        loaded = host.IsLoaded();
    });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(threw);
    QVERIFY(!loaded);
    // No half-written file was left behind either.
    QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestEngineHost::callsCutTextsAtTheirNul()
{
    const QString tmp = temp_.freshFolder(QStringLiteral("calls"));
    withTemp(tmp, [&] {
        EngineHost host(qorazip::UnzipClass);
        host.Init(false);
        QVERIFY(host.IsLoaded());
        // The engine writes the vendor and its NUL into 300 spaces.
        QString text1(300, QLatin1Char(' '));
        QString text2 = QStringLiteral(" ");
        QCOMPARE(host.CallWindow2(QStringLiteral("getcpuname"), text1, text2, 0), 0);
        // The 300 spaces are cut at the engine's NUL, leaving a 12-character vendor name, or the
        // text "Unavailable".
        QVERIFY2(text1.size() == 12 || text1 == QLatin1String("Unavailable"), qPrintable(text1));
        // The second text is left untouched by this call.
        QCOMPARE(text2, QStringLiteral(" "));

        // An unknown word does nothing and answers 0.
        QString untouched = QStringLiteral("as passed");
        QCOMPARE(host.CallWindow2(QStringLiteral("no-such-word"), untouched, text2, 0), 0);
        QCOMPARE(untouched, QStringLiteral("as passed"));

        // Before any job the extraction engine is at rest with result 0 and
        // an empty text.
        QCOMPARE(host.ask(QStringLiteral("unzipstatus")), 0);
        QString result(500, QLatin1Char(' '));
        QString second(2, QLatin1Char(' '));
        QCOMPARE(host.CallWindow2(QStringLiteral("unziperrorstring"), result, second, 0), 0);
        // The 500 spaces cut at the first NUL the engine writes leave nothing, which compares
        // equal to QString().
        QCOMPARE(result, QString());
    });
}

// QTEST_MAIN builds TestEngineHost, and with it temp_, before any slot runs; its destructor
// removes the whole private folder at the end.
QTEST_MAIN(TestEngineHost)
#include "tst_enginehost.moc"
