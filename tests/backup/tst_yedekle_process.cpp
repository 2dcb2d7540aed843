// yedekle started as a process from a program folder laid out like an
// installed one: the silent ends, the single instance, the unattended backup
// with its exit status, backups while a desk writes, interruption by
// signals, racing runs, and the database check of velmora-kur.

#include "BackupTestSupport.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>
#include <vector>

#include <QDate>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace backuptest;

namespace {

const QString kCode = QStringLiteral("4710265839");

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

// Every entry below a folder, hidden ones included, as relative paths.
QStringList entriesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The verdict of velmora-kur --denetle on a folder.
Run checkFolder(const QString& folder)
{
    return run(QStringLiteral(VELMORA_SETUP), {QStringLiteral("--denetle"), folder}, 120000);
}

}  // namespace

class TestYedekleProcess : public QObject {
    Q_OBJECT

    PrivateFolders folders_;
    QString program_;
    QString target_;

    QString yedekle() const { return program_ + QStringLiteral("/yedekle"); }
    void saveTarget(const QString& target)
    {
        writeFile(program_ + QStringLiteral("/yedekleme.dat"), recordLine({target}));
    }

private slots:
    void init();
    void endsAtOnceWithoutTheCode_data();
    void endsAtOnceWithoutTheCode();
    void secondInstanceEndsAtOnce();
    void unattendedBackup();
    void unattendedWithoutBackup_data();
    void unattendedWithoutBackup();
    void quietUnattendedRuns_data();
    void quietUnattendedRuns();
    void backupsWhileADeskWrites();
    void stopSignalsLeaveNothing_data();
    void stopSignalsLeaveNothing();
    void killedRunIsClearedByTheNext();
    void fileSizeLimitIsReported();
    void racingRuns();
    void otherUsersEngineFolder();
    void databaseCheckTool();

private:
    QProcessEnvironment cron() const { return withoutScreen(); }
    // Large files that hardly compress, so that a run lasts a while.
    void makeSlow()
    {
        for (int i = 0; i < 6; ++i)
            writeFile(program_ + QStringLiteral("/büyük/parça%1.bin").arg(i),
                      noise(8 << 20, 40 + i));
    }
    // Starts an unattended run and returns once it has reserved its archive.
    bool startAndReserve(QProcess& p)
    {
        p.setProcessEnvironment(cron());
        p.start(yedekle(), {kCode, QStringLiteral("OtoYedekAl")});
        return p.waitForStarted() &&
               QTest::qWaitFor(
                   [&] {
                       return !archivesBelow(target_).isEmpty() || p.state() != QProcess::Running;
                   },
                   120000) &&
               p.state() == QProcess::Running;
    }
};

void TestYedekleProcess::init()
{
    program_ = folders_.fresh(QStringLiteral("program"));
    QVERIFY(makeProgramFolder(program_));
    target_ = folders_.fresh(QStringLiteral("hedef"));
}

void TestYedekleProcess::endsAtOnceWithoutTheCode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no arguments") << QStringList{};
    QTest::newRow("another code") << QStringList{QStringLiteral("4710265838")};
    QTest::newRow("code cut in two")
        << QStringList{QStringLiteral("47102"), QStringLiteral("65839")};
    QTest::newRow("unattended word only") << QStringList{QStringLiteral("OtoYedekAl")};
}

void TestYedekleProcess::endsAtOnceWithoutTheCode()
{
    QFETCH(QStringList, arguments);
    saveTarget(target_);
    const auto before = snapshot(program_);
    // Without a screen at all: a window would need one, a silent end does not.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(yedekle(), arguments);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(p.readAllStandardError(), QByteArray());
    QCOMPARE(snapshot(program_), before);
    QVERIFY(QDir(target_).isEmpty());
}

void TestYedekleProcess::secondInstanceEndsAtOnce()
{
    QProcess first;
    first.start(yedekle(), {kCode});
    QVERIFY(first.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return lockHeld(program_); }, 60000));
    QCOMPARE(first.state(), QProcess::Running);

    for (const QStringList& arguments :
         {QStringList{kCode}, QStringList{kCode, QStringLiteral("OtoYedekAl")}}) {
        saveTarget(target_);
        const Run second = run(yedekle(), arguments, 60000);
        QVERIFY2(second.exitCode >= 0, qPrintable(second.err));
        QVERIFY(archivesBelow(target_).isEmpty());
        // An unattended run that took no backup says so.
        QCOMPARE(second.exitCode != 0, arguments.size() == 2);
    }
    QCOMPARE(first.state(), QProcess::Running);

    // The lock goes with the process, however it ends.
    first.kill();
    QVERIFY(first.waitForFinished());
    QVERIFY(!lockHeld(program_));
    QProcess third;
    third.start(yedekle(), {kCode});
    QVERIFY(third.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return lockHeld(program_); }, 60000));
    QCOMPARE(third.state(), QProcess::Running);
    third.kill();
    third.waitForFinished();
}

void TestYedekleProcess::unattendedBackup()
{
    saveTarget(target_);
    const auto before = snapshot(program_);
    const auto expected = contentOf(program_);
    // As cron starts it: no screen.
    const Run r = run(yedekle(), {kCode, QStringLiteral("OtoYedekAl")}, 120000, withoutScreen());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());

    const QStringList archives = archivesBelow(target_);
    QCOMPARE(archives.size(), 1);
    const QString archive = archives.first();
    QVERIFY(sevenZipAccepts(archive));
    const QString unpacked = folders_.fresh(QStringLiteral("7z"));
    (void)sevenZipContents(archive, unpacked);
    const auto contents = contentOf(unpacked);
    QCOMPARE(contents.keys(), before.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(contents.value(it.key()).bytes == it.value().bytes, qPrintable(it.key()));
    // The list and target files are the user's alone.
    QCOMPARE(QFileInfo(program_ + QStringLiteral("/yedekleme.lst")).permissions() & 0x0077,
             QFileDevice::Permissions());
    QCOMPARE(QFileInfo(program_ + QStringLiteral("/yedekleme.dat")).permissions() & 0x0077,
             QFileDevice::Permissions());

    QList<QByteArray> list = readFile(program_ + QStringLiteral("/yedekleme.lst")).split('\n');
    list.removeAll(QByteArray());
    QCOMPARE(list.size(), 1);
    QVERIFY2(list.first().endsWith(",\"" + archive.toUtf8() + "\"\r"), list.first().constData());
    QCOMPARE(readFile(program_ + QStringLiteral("/yedekleme.dat")), recordLine({target_}));
}

void TestYedekleProcess::unattendedWithoutBackup_data()
{
    QTest::addColumn<QString>("target");  // "-" for no target file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("no target file")
        << QStringLiteral("-")
        << QStringLiteral("YEDEKLEME HEDEFİ GİRİLMEDİĞİNDEN OTOMATİK YEDEKLEME ÇALIŞMAYACAK");
    QTest::newRow("empty target")
        << QString()
        << QStringLiteral("YEDEKLEME HEDEFİ GİRİLMEDİĞİNDEN OTOMATİK YEDEKLEME ÇALIŞMAYACAK");
    QTest::newRow("target gone") << QStringLiteral("/yok/artık")
                                 << QStringLiteral("YEDEKLEME HEDEFİNE ULAŞILAMIYOR");
}

void TestYedekleProcess::unattendedWithoutBackup()
{
    QFETCH(QString, target);
    QFETCH(QString, message);
    if (target != QLatin1String("-"))
        saveTarget(target);
    const auto before = snapshot(program_);
    const Run r = run(yedekle(), {kCode, QStringLiteral("OtoYedekAl")}, 60000, withoutScreen());
    QVERIFY2(r.exitCode > 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(snapshot(program_), before);
    QVERIFY(QDir(target_).isEmpty());
}

void TestYedekleProcess::quietUnattendedRuns_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::newRow("no screen") << QString() << QString();
    QTest::newRow("X display that does not answer")
        << QStringLiteral("DISPLAY") << QStringLiteral(":97");
    QTest::newRow("X display on a host that does not answer")
        << QStringLiteral("DISPLAY") << QStringLiteral("127.0.0.1:97");
    QTest::newRow("Wayland display that does not answer")
        << QStringLiteral("WAYLAND_DISPLAY") << QStringLiteral("wayland-97");
}

void TestYedekleProcess::quietUnattendedRuns()
{
    // As cron starts it: success says nothing and ends with 0, even with a
    // screen variable left over from a session that is gone.
    QFETCH(QString, variable);
    QFETCH(QString, value);
    saveTarget(target_);
    QProcessEnvironment env = cron();
    if (!variable.isEmpty())
        env.insert(variable, value);
    const Run r = run(yedekle(), {kCode, QStringLiteral("OtoYedekAl")}, 120000, env);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, QString());
    QCOMPARE(archivesBelow(target_).size(), 1);
}

void TestYedekleProcess::backupsWhileADeskWrites()
{
    // A desk commits steadily to the encrypted and the plain database, and
    // files come and go, while several unattended backups run: every backup
    // succeeds, and every database in every archive is sound.
    saveTarget(target_);
    const QString stop = folders_.fresh(QStringLiteral("dur")) + QStringLiteral("/dur");
    QProcess writer;
    writer.start(QStringLiteral(BACKUP_TEST_WRITER), {program_, stop});
    QVERIFY(writer.waitForStarted());
    QVERIFY(QTest::qWaitFor(
        [&] { return writer.state() != QProcess::Running || writer.canReadLine(); }, 60000));
    QCOMPARE(writer.state(), QProcess::Running);

    constexpr int kBackups = 5;
    for (int i = 0; i < kBackups; ++i) {
        const Run r = run(yedekle(), {kCode, QStringLiteral("OtoYedekAl")}, 180000, cron());
        QVERIFY2(r.exitCode == 0 && r.err.isEmpty(),
                 qPrintable(QString::number(i) + QLatin1Char(' ') + r.err));
    }
    writeFile(stop, "dur");
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitCode(), 0);

    const QStringList archives = archivesBelow(target_);
    QCOMPARE(archives.size(), kBackups);
    for (const QString& archive : archives) {
        QVERIFY2(sevenZipAccepts(archive), qPrintable(archive));
        const QString unpacked = folders_.fresh(QStringLiteral("açılan"));
        const auto contents = sevenZipContents(archive, unpacked);
        for (const QString& name : contents.keys())
            QVERIFY2(!name.endsWith(QLatin1String("-journal")) &&
                         !name.startsWith(QLatin1String(".yedekle")),
                     qPrintable(name));
        const Run check = checkFolder(unpacked);
        QVERIFY2(check.exitCode == 0,
                 qPrintable(archive + QLatin1Char('\n') + check.out + check.err));
        QCOMPARE(check.out.count(QStringLiteral("SAĞLAM")), 3);
    }
}

void TestYedekleProcess::stopSignalsLeaveNothing_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestYedekleProcess::stopSignalsLeaveNothing()
{
    QFETCH(int, signalNumber);
    makeSlow();
    saveTarget(target_);
    const auto before = snapshot(program_);
    QProcess p;
    QVERIFY(startAndReserve(p));
    ::kill(pid_t(p.processId()), signalNumber);
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 128 + signalNumber);
    QVERIFY(QString::fromUtf8(p.readAllStandardError())
                .contains(QStringLiteral("İŞLEM İPTAL EDİLDİ.")));
    // No archive, no temporary file, no dated folder; the program folder as
    // it was; nothing in the temporary folder.
    QCOMPARE(entriesBelow(target_), QStringList());
    const auto after = snapshot(program_);
    QVERIFY2(after == before, qPrintable(differences(before, after)));
    QCOMPARE(entriesBelow(program_).filter(QStringLiteral(".yedekle")), QStringList());
    QCOMPARE(entriesBelow(folders_.temp()), QStringList());
}

void TestYedekleProcess::killedRunIsClearedByTheNext()
{
    makeSlow();
    saveTarget(target_);
    QProcess p;
    QVERIFY(startAndReserve(p));
    // Killed while it packs: its work folder, reserved archive and
    // temporary folder stay behind.
    const QString dated = target_ + QLatin1Char('/') + today();
    QVERIFY(QTest::qWaitFor(
        [&] {
            return !QDir(dated)
                        .entryList(QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot)
                        .isEmpty() &&
                   QFileInfo::exists(program_ + QStringLiteral("/.yedekle-calisma/kopya/velmora"));
        },
        60000));
    p.kill();
    QVERIFY(p.waitForFinished());
    QVERIFY(QFileInfo::exists(program_ + QStringLiteral("/.yedekle-calisma")));
    const QStringList leftArchives = archivesBelow(target_);
    QCOMPARE(leftArchives.size(), 1);

    // The next run clears it all and packs none of it.
    for (int i = 0; i < 6; ++i)
        QFile::remove(program_ + QStringLiteral("/büyük/parça%1.bin").arg(i));
    const Run r = run(yedekle(), {kCode, QStringLiteral("OtoYedekAl")}, 180000, cron());
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/.yedekle-calisma")));
    const QStringList archives = archivesBelow(target_);
    QCOMPARE(archives.size(), 1);
    QVERIFY(!leftArchives.contains(archives.first()) || sevenZipAccepts(archives.first()));
    QVERIFY(sevenZipAccepts(archives.first()));
    QStringList hidden =
        entriesBelow(target_).filter(QRegularExpression(QStringLiteral("(^|/)\\.")));
    QCOMPARE(hidden, QStringList());
    const auto contents = sevenZipContents(archives.first(), folders_.fresh(QStringLiteral("7z")));
    for (const QString& name : contents.keys())
        QVERIFY2(!name.startsWith(QLatin1String(".yedekle")), qPrintable(name));
    QCOMPARE(entriesBelow(folders_.temp()), QStringList());
}

void TestYedekleProcess::fileSizeLimitIsReported()
{
    // A file-size limit below the archive's size: the write fails, the job
    // ends with its code, and the run says so instead of dying by SIGXFSZ.
    saveTarget(target_);
    const Run r = run(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("ulimit -f 200 && exec \"$0\" \"$@\""),
                       yedekle(), kCode, QStringLiteral("OtoYedekAl")},
                      120000, cron());
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith(QStringLiteral("İŞLEM BAŞARISIZ OLDU. YEDEK DOSYASI YAZILAMADI")),
             qPrintable(r.err));
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    QCOMPARE(entriesBelow(target_), QStringList());
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/.yedekle-calisma")));
}

void TestYedekleProcess::racingRuns()
{
    // Two runs of one program folder that share no runtime folder, and a run
    // of another program folder, all at once into one target: the folder's
    // lock lets one of the first two work, and no two runs ever write one
    // archive.
    saveTarget(target_);
    const QString other = folders_.fresh(QStringLiteral("başka-program"));
    QVERIFY(makeProgramFolder(other));
    writeFile(other + QStringLiteral("/yedekleme.dat"), recordLine({target_}));
    std::vector<std::unique_ptr<QProcess>> runs;
    const QStringList programs = {yedekle(), yedekle(), other + QStringLiteral("/yedekle")};
    for (int i = 0; i < programs.size(); ++i) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = cron();
        const QString runtime = folders_.fresh(QStringLiteral("run%1").arg(i));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        p->setProcessEnvironment(env);
        runs.push_back(std::move(p));
    }
    for (int i = 0; i < programs.size(); ++i)
        runs[size_t(i)]->start(programs[i], {kCode, QStringLiteral("OtoYedekAl")});
    int succeeded = 0;
    for (auto& p : runs) {
        QVERIFY(p->waitForFinished(180000));
        if (p->exitCode() == 0)
            ++succeeded;
        else
            QVERIFY(QString::fromUtf8(p->readAllStandardError())
                        .contains(QStringLiteral("ZATEN ÇALIŞIYOR")));
    }
    QVERIFY(succeeded >= 2);
    const QStringList archives = archivesBelow(target_);
    QCOMPARE(archives.size(), succeeded);
    for (const QString& a : archives)
        QVERIFY2(sevenZipAccepts(a), qPrintable(a));
    QList<QByteArray> mine = readFile(program_ + QStringLiteral("/yedekleme.lst")).split('\n');
    QList<QByteArray> theirs = readFile(other + QStringLiteral("/yedekleme.lst")).split('\n');
    mine.removeAll(QByteArray());
    theirs.removeAll(QByteArray());
    QCOMPARE(mine.size() + theirs.size(), succeeded);
}

void TestYedekleProcess::otherUsersEngineFolder()
{
    // Another local user has made engine folders below the shared temporary
    // folder: under the old shared name, and under that user's own name.
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::geteuid() != 0)
        QSKIP("needs root and the user nobody");
    for (const QString& name :
         {QStringLiteral("QoraSoftware"), QStringLiteral("QoraSoftware-%1").arg(nobody->pw_uid)}) {
        const QString folder = folders_.temp() + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid) ==
                0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
    }
    saveTarget(target_);
    for (bool runtime : {false, true}) {
        QProcessEnvironment env = cron();
        if (!runtime)
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        const Run r = run(yedekle(), {kCode, QStringLiteral("OtoYedekAl")}, 120000, env);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    }
    QCOMPARE(archivesBelow(target_).size(), 2);
}

void TestYedekleProcess::databaseCheckTool()
{
    // velmora-kur --denetle: one line per database file, 0 only when every
    // one opens with its key and passes the integrity check.
    Run r = checkFolder(program_);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral(
                        "firmalar.mdb: SAĞLAM\nparola.mdb: SAĞLAM\nmeltrabulten.mdb: SAĞLAM\n"));

    // Damage one page inside the plain database and remove another file.
    const QString plain = program_ + QStringLiteral("/meltrabulten.mdb");
    QByteArray bytes = readFile(plain);
    QVERIFY(bytes.size() >= 8192);
    for (qsizetype i = 4096; i < 8192; ++i)
        bytes[i] = char(0xA5);
    writeFile(plain, bytes);
    QVERIFY(QFile::remove(program_ + QStringLiteral("/parola.mdb")));
    r = checkFolder(program_);
    QCOMPARE(r.exitCode, 1);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("firmalar.mdb: SAĞLAM"));
    QCOMPARE(lines[1], QStringLiteral("parola.mdb: BULUNAMADI"));
    QVERIFY2(lines[2].startsWith(QStringLiteral("meltrabulten.mdb: BOZUK")), qPrintable(lines[2]));

    // A file that is not a database under its key cannot be opened.
    writeFile(program_ + QStringLiteral("/firmalar.mdb"), noise(8192, 3));
    r = checkFolder(program_);
    QVERIFY2(r.out.startsWith(QStringLiteral("firmalar.mdb: AÇILAMADI")), qPrintable(r.out));
}

QTEST_GUILESS_MAIN(TestYedekleProcess)
#include "tst_yedekle_process.moc"
