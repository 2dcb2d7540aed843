// The control in a Qt event loop with the real embedded engines: the events
// of compression and extraction jobs, refusals, cancel, priority, processor
// facts, the about box, the fixed size, and what a host that never asks for
// an engine leaves on disk.

#include "ControlTestSupport.h"
#include "EngineHost.h"
#include "JobWatch.h"
#include "ScriptedSeam.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace testsupport;

namespace {

const QString kNormal = QStringLiteral("Normal; no errors or warnings detected.");

QString compressOptions(const QString& source, const QString& destination, const QString& name)
{
    return QStringLiteral("<password=geheim 1><recurse-on-subfolders>"
                          "<include-system-and-hidden-files>"
                          "<zip-compression-mode=create-new-zipfile><compression-level=6>"
                          "<directory-with-the-files-to-compress=%1>"
                          "<destination-directory=%2><destination-zipfile=%3>"
                          "<files-selection=*.*>")
        .arg(slash(source), slash(destination), name);
}

QString extractOptions(const QString& archive, const QString& destination)
{
    return QStringLiteral("<zipfile=%1><files-selection=*.*><password=geheim 1>"
                          "<destination-path=%2><file-extraction-mode=overwrite>")
        .arg(archive, slash(destination));
}

// Turns CAP_SYS_NICE off (or back on) in the effective set of this thread;
// threads it starts afterwards inherit it. Without it a raise of priority is
// refused.
bool setNiceCapability(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned bit = 1u << (CAP_SYS_NICE % 32);
    if (on)
        data[CAP_SYS_NICE / 32].effective |= data[CAP_SYS_NICE / 32].permitted & bit;
    else
        data[CAP_SYS_NICE / 32].effective &= ~bit;
    return ::syscall(SYS_capset, &header, data) == 0;
}

// The control's watch of one engine, so that a test ticks it by hand
// instead of waiting for its timer.
qorazip::JobWatch* watchOf(QoraZip& control, bool compression)
{
    const qorazip::WatchKind& kind =
        compression ? qorazip::CompressionWatch : qorazip::ExtractionWatch;
    return control.findChild<qorazip::JobWatch*>(QLatin1String(kind.name));
}

// Ticks both watches of the control by hand `times` times, as their timers
// would while the event loop turns (or a modal dialog's loop does).
void tickBoth(QoraZip& control, int times = 3)
{
    for (int i = 0; i < times; ++i)
        for (bool compression : {false, true})
            if (qorazip::JobWatch* watch = watchOf(control, compression))
                watch->tick();
}

}  // namespace

class TestQoraZip : public QObject {
    Q_OBJECT

    PrivateTemp temp_;
    QString source_;       // a few large files that deflate badly, in two folders
    QString smallSource_;  // two small files
    QString manySource_;   // thousands of small files and a few large ones
    QString bigArchive_;   // source_ compressed

    // Compresses `source` into `destination`/`name` and waits for the end.
    void compress(QoraZip& control, EventLog& log, const QString& source,
                  const QString& destination, const QString& name)
    {
        control.QoraZipCompress(compressOptions(source, destination, name));
        QVERIFY(log.waitFinished());
    }

private slots:
    void initTestCase();
    void compressionJobEvents();
    void extractionRestoresTheFiles();
    void jobWithoutSelectionEndsAtOnce_data();
    void jobWithoutSelectionEndsAtOnce();
    void cancelEndsWithUserAbort_data();
    void cancelEndsWithUserAbort();
    void progressRememberedIntoTheNextJob_data();
    void progressRememberedIntoTheNextJob();
    void secondStartWhileBusyIsRefused_data();
    void secondStartWhileBusyIsRefused();
    void priorityRange();
    void refusedPriorityGivesWarningBeforeTheEnd();
    void compressionAndExtractionTogether();
    void modalHandlerDoesNotDoubleTheEnd();
    void nextJobStartedFromFinishedIsWatched();
    void destroyingTheControlLeavesARunningJobAlone();
    void processorFacts();
    void unloadableEngineEndsTheJobAsFailed();
    void aboutBoxAndFixedSize();
    void folderDialog();
    void hostWithoutZipMethodsWritesNoEngine();
};

void TestQoraZip::initTestCase()
{
    source_ = temp_.freshFolder(QStringLiteral("source"));
    for (int i = 0; i < 6; ++i)
        writeFile(source_ + QStringLiteral("/part%1.bin").arg(i), noise(2 << 20, i + 1));
    writeFile(source_ + QStringLiteral("/sub/notes.txt"), QByteArray(5000, 'n'));
    writeFile(source_ + QStringLiteral("/sub/.hidden"), "hidden");

    smallSource_ = temp_.freshFolder(QStringLiteral("small"));
    writeFile(smallSource_ + QStringLiteral("/a.txt"), "alpha");
    writeFile(smallSource_ + QStringLiteral("/b.txt"), "beta");

    // Walking this many files takes the engine long enough for a pause
    // requested right after the start to catch it still selecting files.
    manySource_ = temp_.freshFolder(QStringLiteral("many"));
    for (int d = 0; d < 200; ++d)
        for (int f = 0; f < 100; ++f)
            writeFile(manySource_ + QStringLiteral("/d%1/f%2.txt").arg(d).arg(f),
                      QByteArray::number(d * 1000 + f));
    for (int i = 0; i < 3; ++i)
        writeFile(manySource_ + QStringLiteral("/large%1.bin").arg(i), noise(2 << 20, 40 + i));

    QoraZip control;
    EventLog log(control);
    const QString archives = temp_.freshFolder(QStringLiteral("archives"));
    compress(control, log, source_, archives, QStringLiteral("big.zip"));
    QCOMPARE(log.codes, QList<int>{0});
    bigArchive_ = archives + QStringLiteral("/big.zip");
    QVERIFY(QFileInfo(bigArchive_).size() > (12 << 20));
}

void TestQoraZip::compressionJobEvents()
{
    QoraZip control;
    EventLog log(control);
    const QString destination = temp_.freshFolder(QStringLiteral("events"));
    // Held once while the engine walks the folders, so that ticks by hand see
    // it selecting files. Once a tick sees it compress, it is held again and
    // ticked by hand; then it is let go and ticked by hand without pause
    // until a tick has seen a percentage between the first file and the end,
    // however fast the machine is.
    qorazip::JobWatch* watch = watchOf(control, true);
    QVERIFY(watch);
    bool sawMiddle = false;
    bool stepping = false;
    bool ended = false;
    const auto step = [&] {
        tickBoth(control);
        control.QoraZipResume();
        const QDeadlineTimer deadline(120000);
        while (!ended && !sawMiddle && !deadline.hasExpired()) {
            watch->tick();
            QThread::yieldCurrentThread();
        }
    };
    connect(&control, &QoraZip::Progress, &control, [&](int v) { sawMiddle |= v > 0 && v < 100; });
    connect(&control, &QoraZip::Finished, &control, [&] { ended = true; });
    connect(&control, &QoraZip::Status, &control, [&](int status) {
        if (status == 2 && !stepping) {
            // Inside a tick: held at once, stepped once the tick is over.
            stepping = true;
            control.QoraZipPause();
            QTimer::singleShot(0, &control, step);
        }
    });
    control.QoraZipResume();  // both engines prepared, so the pause follows the start at once
    control.QoraZipCompress(compressOptions(manySource_, destination, QStringLiteral("e.zip")));
    control.QoraZipPause();
    tickBoth(control);
    control.QoraZipResume();
    QVERIFY(log.waitFinished());
    QVERIFY(sawMiddle);

    const QStringList& l = log.lines;
    QCOMPARE(l.first(), QStringLiteral("Progress 0"));
    QCOMPARE(l.mid(l.size() - 3),
             (QStringList{QStringLiteral("Progress 100"), QStringLiteral("Status 0"),
                          QStringLiteral("Finished 0 ") + kNormal}));
    const QStringList statuses{QStringLiteral("Status 1"), QStringLiteral("Status 2"),
                               QStringLiteral("Status 0")};
    QVERIFY2(log.only(QStringLiteral("Status")) == statuses,
             qPrintable(l.join(QLatin1String(" | "))));
    QCOMPARE(log.finished, 1);

    // Between the first 0 and the last 100: rising values below 100, at
    // least one of them.
    const QList<int> p = log.progress();
    QVERIFY2(p.size() >= 3, qPrintable(l.join(QLatin1String(" | "))));
    for (qsizetype i = 1; i + 1 < p.size(); ++i) {
        QVERIFY(p[i] > 0 && p[i] < 100);
        if (i > 1)
            QVERIFY(p[i] > p[i - 1]);
    }
    QVERIFY(QFileInfo(destination + QStringLiteral("/e.zip")).size() > (6 << 20));
}

void TestQoraZip::extractionRestoresTheFiles()
{
    QoraZip control;
    EventLog log(control);
    const QString destination = temp_.freshFolder(QStringLiteral("restored"));
    control.QoraZipUncompress(extractOptions(bigArchive_, destination));
    QVERIFY(log.waitFinished());
    QCOMPARE(log.lines.first(), QStringLiteral("Progress 0"));
    QCOMPARE(
        log.lines.mid(log.lines.size() - 2),
        (QStringList{QStringLiteral("Progress 100"), QStringLiteral("Finished 0 ") + kNormal}));
    QVERIFY(log.only(QStringLiteral("Status")).isEmpty());
    for (const QString& name : {QStringLiteral("part0.bin"), QStringLiteral("part5.bin"),
                                QStringLiteral("sub/notes.txt"), QStringLiteral("sub/.hidden")})
        QVERIFY2(readFile(destination + QLatin1Char('/') + name) ==
                     readFile(source_ + QLatin1Char('/') + name),
                 qPrintable(name));
}

void TestQoraZip::jobWithoutSelectionEndsAtOnce_data()
{
    QTest::addColumn<bool>("compression");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("compression, empty string")
        << true << QString() << 506
        << QStringLiteral("The <files-selection> command and argument are missing , this is an "
                          "obligatory command in any call to the zip function");
    QTest::newRow("extraction, no files-selection")
        << false << QStringLiteral("<zipfile=/nowhere/x.zip><destination-path=/tmp/>") << 102
        << QStringLiteral("The <files-selection> command and argument are missing , this is an "
                          "obligatory command in any call to the unzip function");
    // The engine's text ends in a line feed, which the control never reports.
    QTest::newRow("compression, one delimiter too many")
        << true
        << QStringLiteral("<") + compressOptions(QStringLiteral("/tmp"), QStringLiteral("/tmp"),
                                                 QStringLiteral("x.zip"))
        << 701 << QStringLiteral("A different number of command delimiters < and > was found ");
    QTest::newRow("extraction, empty password")
        << false
        << QStringLiteral("<zipfile=/nowhere/x.zip><files-selection=*.*><password=>"
                          "<destination-path=/tmp/>")
        << 206
        << QStringLiteral("Invalid argument option to <password> , you need to provide a "
                          "password , like this : <password=my password>");
}

void TestQoraZip::jobWithoutSelectionEndsAtOnce()
{
    QFETCH(bool, compression);
    QFETCH(QString, options);
    QFETCH(int, code);
    QFETCH(QString, text);
    QoraZip control;
    EventLog log(control);
    if (compression)
        control.QoraZipCompress(options);
    else
        control.QoraZipUncompress(options);

    // The engine turns the string down on its worker thread, however long
    // that takes. This thread does not turn the event loop meanwhile, so no
    // tick has run yet.
    qorazip::EngineHost engine(compression ? qorazip::ZipClass : qorazip::UnzipClass);
    engine.Init(false);
    const QString status =
        compression ? QStringLiteral("zipstatus") : QStringLiteral("unzipstatus");
    const QDeadlineTimer deadline(30000);
    while (engine.ask(status) != 0 && !deadline.hasExpired())
        QThread::msleep(5);
    QCOMPARE(engine.ask(status), 0);
    QCOMPARE(log.lines, QStringList{QStringLiteral("Progress 0")});

    // The first tick after that reports the end.
    qorazip::JobWatch* watch = watchOf(control, compression);
    QVERIFY(watch);
    QVERIFY(watch->isActive());
    watch->tick();
    QCOMPARE(log.finished, 1);
    QVERIFY(!watch->isActive());
    QCOMPARE(log.codes, QList<int>{code});
    QCOMPARE(log.texts.first(), text);
    QCOMPARE(log.lines.last(), QStringLiteral("Finished %1 %2").arg(code).arg(text));
    QCOMPARE(log.progress(), (QList<int>{0, 100}));
}

void TestQoraZip::cancelEndsWithUserAbort_data()
{
    QTest::addColumn<bool>("compression");
    QTest::addColumn<QString>("text");
    QTest::newRow("compression") << true << QStringLiteral("user abort");
    QTest::newRow("extraction") << false << QStringLiteral("User abort");
}

void TestQoraZip::cancelEndsWithUserAbort()
{
    QFETCH(bool, compression);
    QFETCH(QString, text);
    QoraZip control;
    EventLog log(control);
    const QString destination = temp_.freshFolder(QStringLiteral("cancel"));
    // An archive that exists before the job keeps its content.
    const QString archive = destination + QStringLiteral("/c.zip");
    control.QoraZipResume();  // both engines prepared, so the pause follows the start at once
    if (compression) {
        control.QoraZipCompress(
            QString(compressOptions(source_, destination, QStringLiteral("c.zip")))
                .replace(QStringLiteral("create-new-zipfile"), QStringLiteral("add-to-zipfile")));
    } else {
        control.QoraZipUncompress(extractOptions(bigArchive_, destination));
    }
    control.QoraZipPause();
    // Ticks see the held job running; the cancel ends it with the pause
    // still in force.
    tickBoth(control);
    QCOMPARE(log.finished, 0);
    control.QoraZipCancel();
    QVERIFY(log.waitFinished(1, 10000));
    QCOMPARE(log.codes, QList<int>{83});
    QCOMPARE(log.texts.first(), text);
    if (compression)
        QVERIFY(!QFileInfo::exists(archive));
    else
        QVERIFY(!QFileInfo::exists(destination + QStringLiteral("/part5.bin")));

    // Cancel and pause end with their job: the next job runs to its end.
    log.clear();
    const QString again = temp_.freshFolder(QStringLiteral("after-cancel"));
    if (compression)
        control.QoraZipCompress(compressOptions(smallSource_, again, QStringLiteral("n.zip")));
    else
        control.QoraZipUncompress(extractOptions(bigArchive_, again));
    QVERIFY(log.waitFinished());
    QCOMPARE(log.codes, QList<int>{0});
}

void TestQoraZip::progressRememberedIntoTheNextJob_data()
{
    // Two jobs in a row, each held before any work and cancelled once a
    // tick has seen it running with progress 0. A compression job ends with
    // its remembered progress at -1, so the first tick of the next one
    // reports 0 again; the extraction watch keeps its 0.
    QTest::addColumn<bool>("compression");
    QTest::addColumn<QList<int>>("secondJob");
    QTest::newRow("compression") << true << QList<int>{0, 0, 100};
    QTest::newRow("extraction") << false << QList<int>{0, 100};
}

void TestQoraZip::progressRememberedIntoTheNextJob()
{
    QFETCH(bool, compression);
    QFETCH(QList<int>, secondJob);
    QoraZip control;
    EventLog log(control);
    control.QoraZipResume();  // both engines prepared, so the pause below follows the start at once
    for (int job = 1; job <= 2; ++job) {
        log.clear();
        const QString destination = temp_.freshFolder(QStringLiteral("remembered"));
        if (compression)
            control.QoraZipCompress(
                compressOptions(manySource_, destination, QStringLiteral("r.zip")));
        else
            control.QoraZipUncompress(extractOptions(bigArchive_, destination));
        control.QoraZipPause();
        if (compression)
            QVERIFY(QTest::qWaitFor([&] { return !log.only(QStringLiteral("Status")).isEmpty(); },
                                    10000));
        else
            tickBoth(control, 1);
        control.QoraZipCancel();
        QVERIFY(log.waitFinished(1, 10000));
        QCOMPARE(log.codes, QList<int>{83});
        QCOMPARE(log.progress(), job == 1 ? (QList<int>{0, 100}) : secondJob);
    }
}

void TestQoraZip::secondStartWhileBusyIsRefused_data()
{
    QTest::addColumn<bool>("compression");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("compression")
        << true << 31
        << QStringLiteral("Already running , wait for the end of execution before calling the "
                          "QoraZipCompress again");
    QTest::newRow("extraction")
        << false << 30
        << QStringLiteral("Already running , wait for the end of execution before calling the "
                          "QoraZipUncompress again");
}

void TestQoraZip::secondStartWhileBusyIsRefused()
{
    QFETCH(bool, compression);
    QFETCH(int, code);
    QFETCH(QString, text);
    QoraZip control;
    EventLog log(control);
    const QString destination = temp_.freshFolder(QStringLiteral("twice"));
    const QString first = compression
                              ? compressOptions(source_, destination, QStringLiteral("t.zip"))
                              : extractOptions(bigArchive_, destination);
    const QString second =
        compression ? compressOptions(smallSource_, destination, QStringLiteral("u.zip"))
                    : extractOptions(bigArchive_, temp_.freshFolder(QStringLiteral("twice-2")));
    auto start = [&](const QString& options) {
        compression ? control.QoraZipCompress(options) : control.QoraZipUncompress(options);
    };
    start(first);
    start(second);
    QCOMPARE(log.lines.mid(0, 3),
             (QStringList{QStringLiteral("Progress 0"), QStringLiteral("Progress 0"),
                          QStringLiteral("ErrorCode %1 %2").arg(code).arg(text)}));
    QVERIFY(log.waitFinished());
    tickBoth(control);  // later ticks report nothing more
    QCOMPARE(log.finished, 1);
    QCOMPARE(log.codes, QList<int>{0});
    QCOMPARE(log.only(QStringLiteral("ErrorCode")).size(), 1);
    if (compression)
        QVERIFY(!QFileInfo::exists(destination + QStringLiteral("/u.zip")));
}

void TestQoraZip::priorityRange()
{
    QoraZip control;
    EventLog log(control);
    for (int level : {0, 8, -1}) {
        log.clear();
        control.SetProcessorPriority(level);
        QCOMPARE(log.lines,
                 QStringList{QStringLiteral("ErrorCode 32 Invalid processor priority level")});
    }
    log.clear();
    for (int level = 1; level <= 7; ++level)
        control.SetProcessorPriority(level);
    QVERIFY(log.lines.isEmpty());
    control.SetProcessorPriority(4);  // a raise nobody refuses for the next tests
}

void TestQoraZip::refusedPriorityGivesWarningBeforeTheEnd()
{
    if (!setNiceCapability(false))
        QSKIP("cannot change this thread's capabilities");
    QoraZip control;
    EventLog log(control);
    const QString destination = temp_.freshFolder(QStringLiteral("priority"));
    control.SetProcessorPriority(7);  // time-critical: a raise the kernel refuses
    control.QoraZipCompress(compressOptions(smallSource_, destination, QStringLiteral("p.zip")));
    setNiceCapability(true);
    QVERIFY(log.waitFinished());
    QCOMPARE(
        log.lines.mid(log.lines.size() - 4),
        (QStringList{QStringLiteral("Warning 1 Warning , unable to set the processor priority"),
                     QStringLiteral("Progress 100"), QStringLiteral("Status 0"),
                     QStringLiteral("Finished 0 ") + kNormal}));

    // The level served one job: the next one runs without a warning.
    log.clear();
    control.QoraZipCompress(compressOptions(smallSource_, destination, QStringLiteral("q.zip")));
    QVERIFY(log.waitFinished());
    QVERIFY(log.only(QStringLiteral("Warning")).isEmpty());
    QCOMPARE(log.codes, QList<int>{0});
}

void TestQoraZip::compressionAndExtractionTogether()
{
    QoraZip control;
    EventLog log(control);
    const QString destination = temp_.freshFolder(QStringLiteral("together"));
    const QString restored = temp_.freshFolder(QStringLiteral("together-x"));
    control.QoraZipCompress(compressOptions(source_, destination, QStringLiteral("j.zip")));
    control.QoraZipUncompress(extractOptions(bigArchive_, restored));
    QVERIFY(log.waitFinished(2));
    tickBoth(control);  // later ticks report nothing more
    QCOMPARE(log.codes, (QList<int>{0, 0}));
    QVERIFY(log.only(QStringLiteral("ErrorCode")).isEmpty());
    QCOMPARE(log.progress().count(100), 2);
    QCOMPARE(readFile(restored + QStringLiteral("/part3.bin")),
             readFile(source_ + QStringLiteral("/part3.bin")));

    // The new archive holds what the source holds.
    const QString check = temp_.freshFolder(QStringLiteral("together-check"));
    log.clear();
    control.QoraZipUncompress(extractOptions(destination + QStringLiteral("/j.zip"), check));
    QVERIFY(log.waitFinished());
    QCOMPARE(log.codes, QList<int>{0});
    QCOMPARE(readFile(check + QStringLiteral("/part4.bin")),
             readFile(source_ + QStringLiteral("/part4.bin")));
}

void TestQoraZip::modalHandlerDoesNotDoubleTheEnd()
{
    QoraZip control;
    EventLog log(control);
    int nested = 0;
    // Each handler ticks the watches several times from inside, as their
    // timers would while a message box's event loop turns.
    QObject::connect(&control, &QoraZip::Finished, [&] {
        ++nested;
        tickBoth(control);
    });
    QObject::connect(&control, &QoraZip::Progress, [&](int p) {
        if (p == 100)
            tickBoth(control);
    });
    control.QoraZipCompress(compressOptions(
        smallSource_, temp_.freshFolder(QStringLiteral("modal")), QStringLiteral("m.zip")));
    QVERIFY(log.waitFinished());
    tickBoth(control);  // later ticks report nothing more
    QCOMPARE(nested, 1);
    QCOMPARE(log.finished, 1);
    QCOMPARE(log.progress().count(100), 1);
    QCOMPARE(log.only(QStringLiteral("Status")).count(QStringLiteral("Status 0")), 1);
}

void TestQoraZip::nextJobStartedFromFinishedIsWatched()
{
    QoraZip control;
    EventLog log(control);
    const QString destination = temp_.freshFolder(QStringLiteral("chain"));
    bool started = false;
    QObject::connect(&control, &QoraZip::Finished, [&] {
        if (started)
            return;
        started = true;
        control.QoraZipCompress(
            compressOptions(smallSource_, destination, QStringLiteral("2.zip")));
    });
    control.QoraZipCompress(compressOptions(smallSource_, destination, QStringLiteral("1.zip")));
    QVERIFY(log.waitFinished(2, 10000));
    QCOMPARE(log.codes, (QList<int>{0, 0}));
    QVERIFY(QFileInfo::exists(destination + QStringLiteral("/2.zip")));
}

void TestQoraZip::destroyingTheControlLeavesARunningJobAlone()
{
    const QString destination = temp_.freshFolder(QStringLiteral("orphan"));
    {
        QoraZip control;
        control.QoraZipCompress(compressOptions(source_, destination, QStringLiteral("o.zip")));
        control.QoraZipPause();
    }
    // The engine is still loaded and busy: another control shares it, is
    // refused, and can end the orphaned job.
    QoraZip other;
    EventLog log(other);
    other.QoraZipCompress(compressOptions(smallSource_, destination, QStringLiteral("x.zip")));
    QCOMPARE(log.only(QStringLiteral("ErrorCode")).size(), 1);
    other.QoraZipCancel();
    QVERIFY(QTest::qWaitFor(
        [&] {
            qorazip::EngineHost host(qorazip::ZipClass);
            host.Init(false);
            return host.ask(QStringLiteral("zipstatus")) == 0;
        },
        10000));
    QVERIFY(!QFileInfo::exists(destination + QStringLiteral("/o.zip")));
}

void TestQoraZip::processorFacts()
{
    QoraZip control;
    const QString speed = control.GetCPUSpeed();
    QCOMPARE(control.GetCPUSpeed(), speed);
    const QString vendor = control.GetCPUVendor();
    const QString brand = control.GetCPUBrandString();
#if defined(__x86_64__) || defined(__i386__)
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d{4} MHz$")).match(speed).hasMatch(),
             qPrintable(speed));
    QCOMPARE(vendor.size(), 12);
    QVERIFY(!brand.isEmpty() && brand.toUtf8().size() <= 48);
#else
    QCOMPARE(speed, QStringLiteral("Unavailable \n"));
    QCOMPARE(vendor, QStringLiteral("Unavailable"));
#endif
}

void TestQoraZip::unloadableEngineEndsTheJobAsFailed()
{
    // Engine files on a file system that allows no code to be mapped: the
    // files are written and pass their checksum, but do not load.
    const QString tmp = temp_.freshFolder(QStringLiteral("noexec"));
    if (::mount("tmpfs", QFile::encodeName(tmp).constData(), "tmpfs", MS_NOEXEC, "size=16m") != 0)
        QSKIP("mounting a file system needs root");
    struct Restore {
        QByteArray tmpdir = qgetenv("TMPDIR");
        QByteArray mountPoint;
        ~Restore()
        {
            qputenv("TMPDIR", tmpdir);
            ::umount2(mountPoint.constData(), MNT_DETACH);
        }
    } restore{qgetenv("TMPDIR"), QFile::encodeName(tmp)};
    qputenv("TMPDIR", QFile::encodeName(tmp));
    {
        ScriptedSeam seam;
        QoraZip control;
        EventLog log(control);
        control.QoraZipCompress(compressOptions(smallSource_,
                                                temp_.freshFolder(QStringLiteral("noexec-out")),
                                                QStringLiteral("n.zip")));
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.lastText(), QStringLiteral("error loading the dll"));
        QCOMPARE(seam.messages[0].title, QStringLiteral("QoraZip"));
        // Reported as failed, not as done.
        QVERIFY(log.waitFinished(1, 5000));
        QCOMPARE(log.lines, (QStringList{QStringLiteral("Progress 0"),
                                         QStringLiteral("Progress 100"), QStringLiteral("Status 0"),
                                         QStringLiteral("Finished 5001 error loading the dll")}));
        // A listing ends at once instead of asking the missing engine forever.
        QCOMPARE(control.ListZip(bigArchive_), 1);
        QVERIFY(QFileInfo::exists(tmp + QLatin1Char('/') + PrivateTemp::engineFolderName() +
                                  QStringLiteral("/zips140.qora")));
    }
}

void TestQoraZip::aboutBoxAndFixedSize()
{
    ScriptedSeam seam;
    QoraZip control;
    control.setObjectName(QStringLiteral("QoraZip1"));
    QCOMPARE(control.ControlName(), QStringLiteral("QoraZip"));

    QString caption;
    QString description;
    seam.modalHandlers.push_back([&](QDialog* box) {
        caption = box->windowTitle();
        auto* text = box->findChild<QPlainTextEdit*>();
        description = text ? text->toPlainText() : QString();
        QPushButton* exit = nullptr;
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Exit"))
                exit = b;
        if (!exit)
            return -1;
        QTest::mouseClick(exit, Qt::LeftButton);
        return box->result();
    });
    control.About();
    QCOMPARE(seam.modalShown.size(), 1);
    QCOMPARE(caption, QStringLiteral("QoraZip"));
    QVERIFY(description.contains(QLatin1Char('\n')) || description.size() > 80);

    // 560 twips at 15 twips a pixel, whatever the host asks for.
    QWidget form;
    control.setParent(&form);
    control.resize(300, 120);
    QCOMPARE(control.size(), QSize(37, 37));
    control.setParent(nullptr);
}

void TestQoraZip::folderDialog()
{
    const QString base = temp_.freshFolder(QStringLiteral("browse"));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/alt")));
    const QString title = QStringLiteral("Nereye Yedek Alınsın?");
    ScriptedSeam seam;
    QoraZip control;

    struct Seen {
        QString caption, opened, status;
    } seen;
    auto statusOf = [](QDialog* d) {
        auto* status = d->findChild<QLabel*>(QStringLiteral("StatusLine"));
        return status ? status->text() : QStringLiteral("<no status line>");
    };
    auto choose = [](QDialog* d) {
        auto* box = d->findChild<QDialogButtonBox*>();
        QVERIFY(box && box->button(QDialogButtonBox::Open));
        QTest::mouseClick(box->button(QDialogButtonBox::Open), Qt::LeftButton);
    };
    using Drive = std::function<void(QDialog*)>;
    const QList<std::pair<Drive, QString>> cases{
        // Esc cancels: an empty string.
        {[](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, QString()},
        // OK at once gives the folder it opened on.
        {choose, base},
        // A click on a folder below it shows that folder in the status line;
        // OK then gives it.
        {[&](QDialog* d) {
             auto* view = d->findChild<QListView*>(QStringLiteral("listView"));
             QVERIFY(view);
             QModelIndex alt;
             QTRY_VERIFY_WITH_TIMEOUT(
                 (alt = view->model()->index(0, 0, view->rootIndex())).isValid(), 10000);
             QCOMPARE(alt.data().toString(), QStringLiteral("alt"));
             QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                               view->visualRect(alt).center());
             QCOMPARE(statusOf(d), base + QStringLiteral("/alt"));
             choose(d);
         },
         base + QStringLiteral("/alt")},
    };
    for (const auto& [drive, expected] : cases) {
        seam.modalHandlers.push_back([&, drive = drive](QDialog* d) {
            seen.caption = d->windowTitle();
            seen.opened = statusOf(d);
            drive(d);
            return d->result();
        });
        QCOMPARE(control.QoraBrowseForFolder(title, base), expected);
        QCOMPARE(seen.caption, title);
        QCOMPARE(seen.opened, base);
    }
    QCOMPARE(seam.modalShown.size(), 3);
    QVERIFY(seam.messages.isEmpty());
}

void TestQoraZip::hostWithoutZipMethodsWritesNoEngine()
{
    const QString tmp = temp_.freshFolder(QStringLiteral("untouched"));
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp));
    {
        ScriptedSeam seam;  // cancels the folder dialog and closes the about box
        QoraZip control;
        control.show();
        QCOMPARE(
            control.QoraBrowseForFolder(QStringLiteral("HEDEF KLASÖR"), QStringLiteral("/home")),
            QString());
        control.About();
        control.QoraZipCancel();  // before any job: nothing to do, nothing loaded
        (void)control.ControlName();
        QCOMPARE(seam.modalShown.size(), 2);
    }
    qputenv("TMPDIR", saved);
    QVERIFY(!QFileInfo::exists(tmp + QLatin1Char('/') + PrivateTemp::engineFolderName()));
}

QTEST_MAIN(TestQoraZip)
#include "tst_qorazip.moc"
