// yedekle started as a process from a program folder laid out like an
// installed one: the silent ends, the single instance, the unattended backup
// with its exit status, backups while a desk writes, interruption by
// signals, racing runs, and the database check of velmora-kur.

#include "BackupTestSupport.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>
#include <tuple>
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

// Overwrites the second page of a database file; false when it has none.
bool damageSecondPage(const QString& file)
{
    QByteArray bytes = readFile(file);
    if (bytes.size() < 8192)
        return false;
    for (qsizetype i = 4096; i < 8192; ++i)
        bytes[i] = char(0xA5);
    writeFile(file, bytes);
    return true;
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
    void damagedDatabaseFailsTheBackup();
    void restoreKilledAtEveryStep();
    void sharedTargetOfTwoUsers();
    void programFolderNameNotUtf8();
    void foreignRecordFilesNamed();

private:
    QProcessEnvironment cron() const { return withoutScreen(); }
    // Starts an unattended run held at `step` of the gate; true once it
    // stands there.
    bool startHeld(QProcess& p, StepGate& gate, const QString& step,
                   const QString& program = QString())
    {
        p.setProcessEnvironment(gate.at(step, cron()));
        p.start(program.isEmpty() ? yedekle() : program, {kCode, QStringLiteral("OtoYedekAl")});
        return p.waitForStarted() && gate.reached(p);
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
    saveTarget(target_);
    const auto before = snapshot(program_);
    // The signal arrives once the archive is reserved; the run notices it
    // at its next step.
    StepGate gate(folders_.fresh(QStringLiteral("kapi")));
    QProcess p;
    QVERIFY(startHeld(p, gate, QStringLiteral("arsiv")));
    QCOMPARE(archivesBelow(target_).size(), 1);
    ::kill(pid_t(p.processId()), signalNumber);
    gate.release();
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
    saveTarget(target_);
    StepGate gate(folders_.fresh(QStringLiteral("kapi")));
    QProcess p;
    QVERIFY(startHeld(p, gate, QStringLiteral("paketle")));
    // Killed as it starts to pack: its work folder, reserved archive and
    // temporary folder stay behind.
    const QString dated = target_ + QLatin1Char('/') + today();
    QVERIFY(!QDir(dated).entryList(QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(QFileInfo::exists(program_ + QStringLiteral("/.yedekle-calisma/kopya/velmora")));
    p.kill();
    QVERIFY(p.waitForFinished());
    QVERIFY(QFileInfo::exists(program_ + QStringLiteral("/.yedekle-calisma")));
    const QStringList leftArchives = archivesBelow(target_);
    QCOMPARE(leftArchives.size(), 1);

    // The next run clears it all and packs none of it.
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
    // of another program folder, all into one target in the same second:
    // while the first holds the folder's lock the second ends at once, and
    // no two runs ever write one archive.
    saveTarget(target_);
    const QString other = folders_.fresh(QStringLiteral("başka-program"));
    QVERIFY(makeProgramFolder(other));
    writeFile(other + QStringLiteral("/yedekleme.dat"), recordLine({target_}));
    auto environment = [&](int i, QProcessEnvironment env) {
        const QString runtime = folders_.fresh(QStringLiteral("run%1").arg(i));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        return env;
    };
    StepGate firstGate(folders_.fresh(QStringLiteral("kapi1")));
    StepGate otherGate(folders_.fresh(QStringLiteral("kapi2")));
    QProcess first, third;
    for (auto [p, gate, program, i] :
         {std::tuple{&first, &firstGate, yedekle(), 0},
          std::tuple{&third, &otherGate, other + QStringLiteral("/yedekle"), 2}}) {
        p->setProcessEnvironment(environment(i, gate->at(QStringLiteral("arsiv"), cron())));
        p->start(program, {kCode, QStringLiteral("OtoYedekAl")});
        QVERIFY(p->waitForStarted());
        QVERIFY(gate->reached(*p));
    }
    // Both hold a reserved archive now; the second run of the first folder
    // finds it locked.
    QCOMPARE(archivesBelow(target_).size(), 2);
    const Run second =
        run(yedekle(), {kCode, QStringLiteral("OtoYedekAl")}, 120000, environment(1, cron()));
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.err.contains(QStringLiteral("ZATEN ÇALIŞIYOR")), qPrintable(second.err));

    firstGate.release();
    otherGate.release();
    for (QProcess* p : {&first, &third}) {
        QVERIFY(p->waitForFinished(180000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
    }
    const QStringList archives = archivesBelow(target_);
    QCOMPARE(archives.size(), 2);
    for (const QString& a : archives)
        QVERIFY2(sevenZipAccepts(a), qPrintable(a));
    QList<QByteArray> mine = readFile(program_ + QStringLiteral("/yedekleme.lst")).split('\n');
    QList<QByteArray> theirs = readFile(other + QStringLiteral("/yedekleme.lst")).split('\n');
    mine.removeAll(QByteArray());
    theirs.removeAll(QByteArray());
    QCOMPARE(mine.size(), 1);
    QCOMPARE(theirs.size(), 1);
    QVERIFY(mine.first() != theirs.first());
}

void TestYedekleProcess::otherUsersEngineFolder()
{
    // Another local user has made engine folders below the shared temporary
    // folder: under the old shared name, and under that user's own name.
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::geteuid() != 0)
        QSKIP("needs root and the user nobody");
    for (const QString& name :
         {QStringLiteral("QoraSoftware"), QStringLiteral("QoraSoftware-%1").arg(nobody->pw_uid),
          QStringLiteral("QoraSoftware-%1").arg(::geteuid())}) {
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
        // Without a runtime folder the user's own engine folder name is
        // taken: a private one serves, and the run names the case.
        if (runtime)
            QCOMPARE(r.err, QString());
        else
            QVERIFY2(r.err.startsWith(QStringLiteral("NOT: MOTOR KLASÖRÜ ")) &&
                         !r.err.contains(QStringLiteral("Unexpected")),
                     qPrintable(r.err));
    }
    QCOMPARE(archivesBelow(target_).size(), 2);
    // The private folder of the first run went with the next.
    QCOMPARE(QDir(folders_.temp()).entryList({QStringLiteral("yedekle-*")}, QDir::Dirs),
             QStringList());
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
    QVERIFY(damageSecondPage(plain));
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

void TestYedekleProcess::damagedDatabaseFailsTheBackup()
{
    // A damaged page in the plain database: the unattended backup fails
    // naming the file, and leaves no archive that a restore would refuse.
    saveTarget(target_);
    const QString plain = program_ + QStringLiteral("/meltrabulten.mdb");
    QVERIFY(damageSecondPage(plain));
    const Run r = run(yedekle(), {kCode, QStringLiteral("OtoYedekAl")}, 120000, cron());
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith(QStringLiteral("İŞLEM BAŞARISIZ OLDU. VERİTABANI SAĞLAM DEĞİL, "
                                             "YEDEK ALINMADI: ") +
                              plain),
             qPrintable(r.err));
    QCOMPARE(entriesBelow(target_), QStringList());
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/.yedekle-calisma")));
}

namespace {

void copyTree(const QString& from, const QString& to)
{
    const Run r =
        run(QStringLiteral("cp"), {QStringLiteral("-a"), from + QStringLiteral("/."), to});
    if (r.exitCode != 0)
        qFatal("cp failed: %s", qPrintable(r.err));
}

// A folder's files as a restore leaves them: the work folder and the
// restore's marker left out.
QMap<QString, FileFacts> restoredState(const QString& folder)
{
    auto s = snapshot(folder);
    for (auto it = s.begin(); it != s.end();) {
        if (it.key().startsWith(QLatin1String(".yedekle-calisma/")) ||
            it.key() == QLatin1String("prgcik.dat"))
            it = s.erase(it);
        else
            ++it;
    }
    return s;
}

QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

}  // namespace

void TestYedekleProcess::restoreKilledAtEveryStep()
{
    // The archive holds a file that the folder loses afterwards; then the
    // desk changes a file, adds one, and a writer killed in a transaction
    // leaves a journal beside the company database.
    writeFile(program_ + QStringLiteral("/arşivde.txt"), "yalnız yedekte\n");
    saveTarget(target_);
    const Run backupRun = run(yedekle(), {kCode, QStringLiteral("OtoYedekAl")}, 120000, cron());
    QCOMPARE(backupRun.exitCode, 0);
    const QString archive = archivesBelow(target_).value(0);
    QVERIFY(QFile::remove(program_ + QStringLiteral("/arşivde.txt")));
    writeFile(program_ + QStringLiteral("/belgeler/ağaç ve çiçek.txt"), "değişti\n");
    writeFile(program_ + QStringLiteral("/sonra.txt"), "yedekten sonra\n");
    writeFile(program_ + QStringLiteral("/firmalar.mdb-journal"), noise(4096, 9));
    const QString pristine = folders_.fresh(QStringLiteral("ilk"));
    copyTree(program_, pristine);
    const auto oldState = restoredState(program_);

    // A run held at its end shows the new state and how many moves it made.
    StepGate gate(folders_.fresh(QStringLiteral("kapi")));
    const QString plan = QStringLiteral("/.yedekle-calisma/plan");
    int moves = 0;
    {
        QProcess p;
        p.setProcessEnvironment(gate.at(QStringLiteral("tamam"), offscreen()));
        p.start(QStringLiteral(BACKUP_TEST_RESTORER), {program_, archive});
        QVERIFY(gate.reached(p));
        moves = int(readFile(program_ + plan).count('\n'));
        gate.release();
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardOutput().constData());
    }
    QVERIFY(moves >= 3);
    const auto newState = restoredState(program_);
    QVERIFY(newState.contains(QStringLiteral("arşivde.txt")));
    QVERIFY(newState.contains(QStringLiteral("sonra.txt")));
    // The journal went aside with the database it belonged to, and the
    // restored database is sound.
    QVERIFY(!newState.contains(QStringLiteral("firmalar.mdb-journal")));
    QCOMPARE(checkFolder(program_).exitCode, 0);

    QStringList steps{QStringLiteral("denetim")};
    for (int i = 0; i < moves; ++i)
        steps << QStringLiteral("tasi-%1").arg(i);
    steps << QStringLiteral("tamam");
    for (int i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        const QString folder = folders_.fresh(QStringLiteral("adim"));
        copyTree(pristine, folder);
        QProcess p;
        p.setProcessEnvironment(gate.at(step, offscreen()));
        p.start(QStringLiteral(BACKUP_TEST_RESTORER), {folder, archive});
        QVERIFY2(gate.reached(p), qPrintable(step));
        p.kill();
        QVERIFY(p.waitForFinished());
        gate.release();

        // The next start in the folder, velmora's and yedekle's in turn,
        // finishes or undoes the restore before anything reads the folder.
        if (i % 2 == 0) {
            QProcess velmora;
            velmora.setProcessEnvironment(offscreen());
            velmora.start(folder + QStringLiteral("/velmora"), QStringList{});
            QVERIFY(velmora.waitForStarted());
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return velmora.state() == QProcess::NotRunning ||
                           (!QFileInfo::exists(folder + plan) && !lockHeld(folder));
                },
                120000));
            QCOMPARE(velmora.state(), QProcess::Running);
            velmora.kill();
            velmora.waitForFinished();
        } else {
            const Run next =
                run(QStringLiteral(BACKUP_TEST_RESTORER), {folder}, 120000, offscreen());
            QVERIFY2(next.exitCode == 0, qPrintable(step + QLatin1Char(' ') + next.out));
        }
        QVERIFY2(!QFileInfo::exists(folder + plan), qPrintable(step));
        const auto after = restoredState(folder);
        const auto& expected = step == QLatin1String("tamam") ? newState : oldState;
        QVERIFY2(after == expected,
                 qPrintable(step + QLatin1Char('\n') + differences(expected, after)));
    }
}

namespace {

// A local user made for the test and removed with it.
class TestUser {
public:
    explicit TestUser(const QString& name) : name_(name)
    {
        ok_ =
            run(QStringLiteral("useradd"), {QStringLiteral("-M"), QStringLiteral("-N"),
                                            QStringLiteral("-s"), QStringLiteral("/bin/sh"), name})
                .exitCode == 0;
        if (const passwd* pw = ok_ ? ::getpwnam(QFile::encodeName(name).constData()) : nullptr) {
            uid_ = pw->pw_uid;
            gid_ = pw->pw_gid;
        } else {
            ok_ = false;
        }
    }
    ~TestUser()
    {
        if (ok_)
            run(QStringLiteral("userdel"), {name_});
    }
    bool ok() const { return ok_; }
    uid_t uid() const { return uid_; }
    // Gives `path` and everything below it to the user.
    void own(const QString& path) const
    {
        run(QStringLiteral("chown"),
            {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(uid_).arg(gid_), path});
    }
    // Runs a program as the user.
    Run as(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& env) const
    {
        return run(QStringLiteral("runuser"),
                   QStringList{QStringLiteral("-u"), name_, QStringLiteral("--"), program} +
                       arguments,
                   180000, env);
    }

private:
    QString name_;
    bool ok_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

}  // namespace

void TestYedekleProcess::sharedTargetOfTwoUsers()
{
    // An office share that every user may write: the desk's nightly backup
    // goes there as its user; another user tries to take its archives.
    if (::geteuid() != 0)
        QSKIP("needs root to make two users");
    TestUser desk(QStringLiteral("velmtst-masa"));
    TestUser other(QStringLiteral("velmtst-diger"));
    if (!desk.ok() || !other.ok())
        QSKIP("useradd is not available");
    QByteArray pattern = "/tmp/velmora-ortak-XXXXXX";
    QVERIFY(::mkdtemp(pattern.data()));
    const QString root = QString::fromLocal8Bit(pattern);
    struct Cleanup {
        QString path;
        ~Cleanup() { QDir(path).removeRecursively(); }
    } cleanup{root};
    QVERIFY(::chmod(pattern.constData(), 0755) == 0);
    const QString program = root + QStringLiteral("/program");
    const QString temp = root + QStringLiteral("/tmp");
    const QString share = root + QStringLiteral("/ortak");
    QVERIFY(makeProgramFolder(program));
    QVERIFY(QDir().mkpath(temp));
    QVERIFY(QDir().mkpath(share));
    writeFile(program + QStringLiteral("/yedekleme.dat"), recordLine({share}));
    desk.own(program);
    desk.own(temp);
    QProcessEnvironment env = cron();
    env.insert(QStringLiteral("TMPDIR"), temp);
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString yedekle = program + QStringLiteral("/yedekle");
    const QString dated = share + QLatin1Char('/') + today();
    auto backup = [&] { return desk.as(yedekle, {kCode, QStringLiteral("OtoYedekAl")}, env); };

    // World-writable without the sticky bit: anyone could swap the dated
    // folder; refused, naming the share.
    QVERIFY(::chmod(QFile::encodeName(share).constData(), 0777) == 0);
    Run r = backup();
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("YEDEKLEME HEDEFİNE HERKES YAZABİLİYOR")) &&
                 r.err.contains(share),
             qPrintable(r.err));
    QCOMPARE(entriesBelow(share), QStringList());

    // Sticky: the other user made the dated folder first, or left a link
    // in its place.
    QVERIFY(::chmod(QFile::encodeName(share).constData(), 01777) == 0);
    const QString trap = root + QStringLiteral("/tuzak");
    QVERIFY(QDir().mkpath(trap));
    other.own(trap);
    QVERIFY(::chmod(QFile::encodeName(trap).constData(), 0777) == 0);
    for (bool link : {false, true}) {
        const Run made =
            link ? other.as(QStringLiteral("ln"), {QStringLiteral("-s"), trap, dated}, env)
                 : other.as(QStringLiteral("mkdir"),
                            {QStringLiteral("-m"), QStringLiteral("777"), dated}, env);
        QCOMPARE(made.exitCode, 0);
        r = backup();
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(dated), qPrintable(r.err));
        QVERIFY2(r.err.contains(link ? QStringLiteral("KLASÖR DEĞİL")
                                     : QStringLiteral("BAŞKA BİR KULLANICIYA AİT")),
                 qPrintable(r.err));
        QCOMPARE(archivesBelow(share), QStringList());
        QCOMPARE(QDir(trap).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(::unlink(QFile::encodeName(dated).constData()) == 0 ||
                ::rmdir(QFile::encodeName(dated).constData()) == 0);
    }

    // Left alone, the backup goes in as the desk's: a folder and an archive
    // that only the desk's user can open, and the other user cannot replace.
    r = backup();
    QVERIFY2(r.exitCode == 0 && r.err.isEmpty(), qPrintable(r.err));
    const QStringList archives = archivesBelow(share);
    QCOMPARE(archives.size(), 1);
    struct stat st {};
    QVERIFY(::lstat(QFile::encodeName(dated).constData(), &st) == 0);
    QCOMPARE(st.st_uid, desk.uid());
    QCOMPARE(st.st_mode & 0777, 0700u);
    QVERIFY(::lstat(QFile::encodeName(archives.first()).constData(), &st) == 0);
    QCOMPARE(st.st_uid, desk.uid());
    QCOMPARE(st.st_mode & 0777, 0600u);
    QVERIFY(other.as(QStringLiteral("cp"), {QStringLiteral("/dev/null"), archives.first()}, env)
                .exitCode != 0);
    QCOMPARE(readFile(program + QStringLiteral("/yedekleme.dat")), recordLine({share}));
}

void TestYedekleProcess::programFolderNameNotUtf8()
{
    // A folder named in Latin-5 on a UTF-8 system: said plainly, not
    // "ZATEN ÇALIŞIYOR". The name exists only as bytes, so the folder is
    // made and the program started through them.
    const QString parent = folders_.fresh(QStringLiteral("eski"));
    const QByteArray folder = QFile::encodeName(parent) + "/ba\xfe";
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    for (const char* name : {"yedekle", "libqorazip.so"})
        QVERIFY(
            ::link(QFile::encodeName(program_ + QLatin1Char('/') + QLatin1String(name)).constData(),
                   (folder + '/' + name).constData()) == 0);
    const Run r = run(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("exec \"$(printf '%s/ba\\376/yedekle' \"$0\")\" \"$@\""),
                       parent, kCode, QStringLiteral("OtoYedekAl")},
                      60000, cron());
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("UTF-8")) && !r.err.contains(QStringLiteral("ZATEN")),
             qPrintable(r.err));
}

void TestYedekleProcess::foreignRecordFilesNamed()
{
    // A run as root left the list root's: the user's next run names the
    // file before it packs anything, and a root run hands its files to the
    // folder's owner.
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::geteuid() != 0)
        QSKIP("needs root and the user nobody");
    saveTarget(target_);
    QVERIFY(
        run(QStringLiteral("chown"),
            {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(nobody->pw_uid).arg(nobody->pw_gid),
             program_, target_})
            .exitCode == 0);
    writeFile(program_ + QStringLiteral("/yedekleme.lst"), QByteArray());
    const QString list = program_ + QStringLiteral("/yedekleme.lst");
    QVERIFY(::chmod(QFile::encodeName(list).constData(), 0600) == 0);
    QProcessEnvironment env = cron();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString temp = folders_.fresh(QStringLiteral("nobody-tmp"));
    QVERIFY(::chown(QFile::encodeName(temp).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    QVERIFY(::chmod(QFile::encodeName(folders_.temp() + QStringLiteral("/..")).constData(), 0755) ==
            0);
    env.insert(QStringLiteral("TMPDIR"), temp);
    const QStringList asNobody{QStringLiteral("-u"),
                               QStringLiteral("nobody"),
                               QStringLiteral("--"),
                               yedekle(),
                               kCode,
                               QStringLiteral("OtoYedekAl")};
    Run r = run(QStringLiteral("runuser"), asNobody, 120000, env);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(list + QStringLiteral(" (root)")), qPrintable(r.err));
    QCOMPARE(archivesBelow(target_), QStringList());

    // Given back, the user's run works; a root run keeps the files the user's.
    QVERIFY(::chown(QFile::encodeName(list).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    r = run(yedekle(), {kCode, QStringLiteral("OtoYedekAl")}, 120000, cron());
    QCOMPARE(r.exitCode, 0);
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(list).constData(), &st) == 0);
    QCOMPARE(st.st_uid, nobody->pw_uid);
    r = run(QStringLiteral("runuser"), asNobody, 120000, env);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestYedekleProcess)
#include "tst_yedekle_process.moc"
