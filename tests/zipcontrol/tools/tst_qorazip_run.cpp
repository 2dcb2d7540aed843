// qorazip-run as users script it: one line per event, exit status 0, 1 or 2.

#include "ControlTestSupport.h"

#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// exitCode stays -1 when the program did not finish normally within the wait. lines holds the
// non-empty output lines.
struct Run {
    int exitCode = -1;
    QStringList lines;
};

// The output's lines as bytes, for names that are not UTF-8.
QList<QByteArray> rawLines(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral(QORAZIP_RUN), arguments);
    // A timeout or crash gives an empty list, so the caller's line count fails.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    // Splitting keeps a trailing empty element after the last newline; the caller skips empty
    // lines.
    return p.readAllStandardOutput().split('\n');
}

// The first field after the event name, turned back into bytes: as it
// stands, or decoded from double quotes with C escapes.
QByteArray firstField(const QByteArray& line)
{
    // A line with no space gives a start of 0. An unquoted field runs to the next space; when
    // there is none, the negative length makes mid return the rest of the line.
    const int start = line.indexOf(' ') + 1;
    if (line.at(start) != '"')
        return line.mid(start, line.indexOf(' ', start) - start);
    QByteArray bytes;
    // Inside quotes, bytes are copied up to the closing quote, and a backslash starts an escape.
    for (int i = start + 1; i < line.size() && line.at(i) != '"'; ++i) {
        if (line.at(i) != '\\') {
            bytes += line.at(i);
            continue;
        }
        const char c = line.at(++i);
        // An octal escape always takes three digits: "\101" becomes 'A', and i skips two of them
        // while the loop's ++i passes the third.
        if (c >= '0' && c <= '7') {
            bytes += char(line.mid(i, 3).toInt(nullptr, 8));
            i += 2;
        } else {
            // Escapes other than n, t and r, such as a quote or a backslash, stand for the escaped
            // character itself.
            bytes += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        }
    }
    return bytes;
}

// Unlike rawLines, the output is decoded as UTF-8 and empty lines are dropped, so both the first
// and the last line are real events.
Run run(const QStringList& arguments, const QString& program = QStringLiteral(QORAZIP_RUN))
{
    QProcess p;
    p.start(program, arguments);
    Run r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.lines =
        QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return r;
}

// QString::arg with several arguments fills the lowest placeholder number first. That puts the
// password into %4 even though %4 comes first in the text.
QString compressOptions(const QString& source, const QString& destination, const QString& name,
                        const QString& password)
{
    return QStringLiteral("<password=%4><recurse-on-subfolders>"
                          "<zip-compression-mode=create-new-zipfile><compression-level=9>"
                          "<directory-with-the-files-to-compress=%1>"
                          "<destination-directory=%2><destination-zipfile=%3>"
                          "<files-selection=*.*>")
        .arg(slash(source), slash(destination), name, password);
}

}  // namespace

class TestQoraZipRun : public QObject {
    Q_OBJECT

    PrivateTemp temp_;
    // The source tree built once in initTestCase and shared by the compression tests.
    QString source_;

private slots:
    void initTestCase();
    void compressIntoAnEncryptedArchive();
    void jobWithoutSelectionFails();
    void uncompressAnArchiveOfAnotherWriter();
    void list_data();
    void list();
    void namesComeBackExactly();
    void argumentsThatAreNotUtf8AreRefused();
    void cpu();
    void usageErrors_data();
    void usageErrors();
};

// The tree mixes a top-level file, a larger file in a subfolder and a non-ASCII name two folders
// deep, so recursion and name encoding are both exercised.
void TestQoraZipRun::initTestCase()
{
    source_ = temp_.freshFolder(QStringLiteral("source"));
    writeFile(source_ + QStringLiteral("/readme.txt"), QByteArray(4000, 'r'));
    writeFile(source_ + QStringLiteral("/data/values.bin"), noise(300000, 3));
    writeFile(source_ + QStringLiteral("/data/deeper/ağaç.txt"), "Türkçe ad");
}

// The archive must open under an outside archiver with the right password and be refused with a
// wrong one. This proves the encryption is real and readable by other tools.
void TestQoraZipRun::compressIntoAnEncryptedArchive()
{
    const QString destination = temp_.freshFolder(QStringLiteral("out"));
    const QString password = QStringLiteral("gizli söz");
    const Run r =
        run({QStringLiteral("compress"),
             compressOptions(source_, destination, QStringLiteral("yedek.vmd"), password)});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!r.lines.isEmpty());
    QCOMPARE(r.lines.first(), QStringLiteral("Progress 0"));
    QCOMPARE(r.lines.last(), QStringLiteral("Finished 0 Normal; no errors or warnings detected."));

    const QString archive = destination + QStringLiteral("/yedek.vmd");
    QProcess test;
    // The password, which contains a space, is joined to "-p" as a single argument and reaches the
    // archiver without being split.
    test.start(QStringLiteral("7z"),
               {QStringLiteral("t"), QStringLiteral("-p") + password, archive});
    QVERIFY(test.waitForFinished(60000));
    QCOMPARE(test.exitCode(), 0);
    QVERIFY(test.readAllStandardOutput().contains("Everything is Ok"));
    // Without the password the peer refuses it.
    test.start(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-pyanlis"), archive});
    QVERIFY(test.waitForFinished(60000));
    QVERIFY(test.exitCode() != 0);
}

// Without files-selection, validation fails with code 506 and exit status 1, yet "Progress 0" is
// still the first line.
void TestQoraZipRun::jobWithoutSelectionFails()
{
    const Run r = run({QStringLiteral("compress"),
                       QStringLiteral("<destination-directory=/tmp/><destination-zipfile=x.zip>")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.lines.first(), QStringLiteral("Progress 0"));
    QCOMPARE(r.lines.last(),
             QStringLiteral("Finished 506 The <files-selection> command and argument are missing "
                            ", this is an obligatory command in any call to the zip function"));
}

// The archive comes from Python's zipfile module, compressed with deflate and holding an entry in
// a subfolder that extraction must recreate.
void TestQoraZipRun::uncompressAnArchiveOfAnotherWriter()
{
    const QString folder = temp_.freshFolder(QStringLiteral("peer"));
    const QString archive = folder + QStringLiteral("/peer.zip");
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.writestr('top.txt', 'top ' * 500)\n"
                        "    z.writestr('inner/leaf.txt', 'leaf')\n"),
         archive});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);

    const QString destination = temp_.freshFolder(QStringLiteral("peer-out"));
    const Run r = run({QStringLiteral("uncompress"),
                       QStringLiteral("<zipfile=%1><files-selection=*.*><destination-path=%2>")
                           .arg(archive, slash(destination))});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.lines.last(), QStringLiteral("Finished 0 Normal; no errors or warnings detected."));
    QCOMPARE(readFile(destination + QStringLiteral("/top.txt")), QByteArray("top ").repeated(500));
    QCOMPARE(readFile(destination + QStringLiteral("/inner/leaf.txt")), QByteArray("leaf"));
}

// Without --folders only file entries are listed; with it the "dir/" entry appears too, in the
// order the archive holds.
void TestQoraZipRun::list_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("files only") << QStringList()
                                << QStringList{QStringLiteral("a.txt"),
                                               QStringLiteral("dir/b.txt")};
    QTest::newRow("with folders") << QStringList{QStringLiteral("--folders")}
                                  << QStringList{QStringLiteral("a.txt"), QStringLiteral("dir/"),
                                                 QStringLiteral("dir/b.txt")};
}

void TestQoraZipRun::list()
{
    QFETCH(QStringList, extra);
    QFETCH(QStringList, names);
    const QString folder = temp_.freshFolder(QStringLiteral("list"));
    const QString archive = folder + QStringLiteral("/l.zip");
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                 "    z.writestr('a.txt', 'a')\n"
                                 "    z.writestr('dir/', '')\n"
                                 "    z.writestr('dir/b.txt', 'b')\n"),
                  archive});
    QVERIFY(python.waitForFinished(60000));

    // The second space-separated field of each ZipInformation line is the entry name; none of
    // these names contains a space.
    const Run r = run(QStringList{QStringLiteral("list"), archive} + extra);
    QCOMPARE(r.exitCode, 0);
    QStringList listed;
    for (const QString& l : r.lines)
        if (l.startsWith(QLatin1String("ZipInformation ")))
            listed << l.section(QLatin1Char(' '), 1, 1);
    QCOMPARE(listed, names);
    QCOMPARE(r.lines.last(), QStringLiteral("ListZip 0"));

    // A missing archive gives exit status 1 and exactly one line, "ListZip 1".
    const Run missing = run({QStringLiteral("list"), folder + QStringLiteral("/none.zip")});
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(missing.lines, QStringList{QStringLiteral("ListZip 1")});
}

// Each name tests the escaping of the listing: bytes that are not UTF-8, control characters,
// quotes, backslashes and a literal "\101" that must not be read as an escape.
void TestQoraZipRun::namesComeBackExactly()
{
    const QList<QByteArray> names{
        "plain.txt",
        "with blank.txt",
        "quote\"d",
        "back\\slash",
        "line\nbreak",
        "tab\there",
        "bell\a",
        "k\xf6t\xfc-latin1.txt",
        "a\xff\xfe",
        "\"starts-quoted",
        "ağaç çiçek.txt",
        "emoji-\xf0\x9f\x98\x80",
        "trailing ",
        "\xed\xa0\x80-surrogate",
        "del\x7f",
        "octal\\101",
        "bom-\xef\xbb\xbf-inside",
        "\xef\xbb\xbf"
        "bom-first",
    };
    const QString source = temp_.freshFolder(QStringLiteral("names"));
    for (const QByteArray& name : names) {
        // The folder is encoded to local bytes and the name is appended raw, so Qt does not
        // re-encode any name; each file holds its own name as content.
        const QByteArray path = QFile::encodeName(source) + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY2(fd >= 0, path.constData());
        QCOMPARE(::write(fd, name.constData(), size_t(name.size())), ssize_t(name.size()));
        ::close(fd);
    }
    const QString out = temp_.freshFolder(QStringLiteral("names-out"));
    const Run made =
        run({QStringLiteral("compress"),
             QStringLiteral("<directory-with-the-files-to-compress=%1><files-selection=*.*>"
                            "<destination-directory=%2><destination-zipfile=n.zip>"
                            "<zip-compression-mode=create-new-zipfile>")
                 .arg(slash(source), slash(out))});
    QCOMPARE(made.exitCode, 0);

    QList<QByteArray> listed;
    int lines = 0;
    // The raw bytes avoid UTF-8 decoding, which would replace the invalid bytes and hide a
    // mismatch.
    for (const QByteArray& line :
         rawLines({QStringLiteral("list"), out + QStringLiteral("/n.zip")})) {
        if (line.isEmpty())
            continue;
        ++lines;
        if (line.startsWith("ZipInformation "))
            listed << firstField(line);
    }
    // Exactly one line per entry shows that no name, such as "line\nbreak", split a line.
    QCOMPARE(lines, names.size() + 1);  // one line per entry, then ListZip
    QList<QByteArray> expected = names;
    // Both lists are sorted because the order of the entries in the listing is not relied upon.
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    QCOMPARE(listed, expected);
}

// An argument that is not UTF-8 would reach the control changed (another
// folder filled, another archive listed): it is refused before anything runs.
void TestQoraZipRun::argumentsThatAreNotUtf8AreRefused()
{
    // A real archive is made first, so the folder check at the end can show that nothing else
    // appeared in "out".
    const QString out = temp_.freshFolder(QStringLiteral("bytes-out"));
    const QString archive = out + QStringLiteral("/a.zip");
    QCOMPARE(run({QStringLiteral("compress"),
                  compressOptions(source_, out, QStringLiteral("a.zip"), QStringLiteral("pw"))})
                 .exitCode,
             0);
    // The shell puts the bytes in: "k\xf6t" (ISO 8859-9 for "köt").
    const QStringList scripts{
        QStringLiteral("exec \"$0\" uncompress \"<zipfile=$1><files-selection=*.*>"
                       "<password=pw><destination-path=$2/$(printf 'k\\366t')/>\""),
        QStringLiteral("exec \"$0\" list \"$2/$(printf 'k\\366t').zip\""),
    };
    // Inside the script, $0 is the program, $1 the archive and $2 the output folder.
    for (const QString& script : scripts) {
        QProcess p;
        p.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), script, QStringLiteral(QORAZIP_RUN), archive, out});
        QVERIFY(p.waitForFinished(120000));
        // A refused argument gives exit status 2, no output on stdout, and a message on stderr.
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardOutput().isEmpty());
        QVERIFY(p.readAllStandardError().contains("not valid UTF-8"));
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("a.zip")});
    }
}

// The cpu command must print exactly three lines, in this order.
void TestQoraZipRun::cpu()
{
    const Run r = run({QStringLiteral("cpu")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.lines.size(), 3);
    QVERIFY(r.lines[0].startsWith(QLatin1String("GetCPUSpeed ")));
    QVERIFY(r.lines[1].startsWith(QLatin1String("GetCPUVendor ")));
    QVERIFY(r.lines[2].startsWith(QLatin1String("GetCPUBrandString ")));
}

// Each row is a command line the program must reject before running any job.
void TestQoraZipRun::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("unknown word") << QStringList{QStringLiteral("pack"), QStringLiteral("<x>")};
    QTest::newRow("compress without options") << QStringList{QStringLiteral("compress")};
    QTest::newRow("list without archive") << QStringList{QStringLiteral("list")};
    QTest::newRow("list with an unknown switch")
        << QStringList{QStringLiteral("list"), QStringLiteral("a.zip"), QStringLiteral("--all")};
    QTest::newRow("cpu with an argument")
        << QStringList{QStringLiteral("cpu"), QStringLiteral("x")};
}

// A usage error gives exit status 2 with nothing on stdout.
void TestQoraZipRun::usageErrors()
{
    QFETCH(QStringList, arguments);
    const Run r = run(arguments);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.lines.isEmpty());
}

QTEST_MAIN(TestQoraZipRun)
#include "tst_qorazip_run.moc"
