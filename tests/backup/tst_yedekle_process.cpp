// yedekle started as a process from a program folder laid out like an
// installed one: the silent ends, the single instance, and the unattended
// backup with its exit status.

#include "BackupTestSupport.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace backuptest;

namespace {

const QString kCode = QStringLiteral("4710265839");

// True while some process holds the instance lock.
bool lockHeld(const QString& runtime)
{
    const int fd = ::open(QFile::encodeName(runtime + QStringLiteral("/yedekle.lock")).constData(), O_RDWR);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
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
    QTest::newRow("code cut in two") << QStringList{QStringLiteral("47102"), QStringLiteral("65839")};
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
    QVERIFY(QTest::qWaitFor([&] { return lockHeld(folders_.runtime()); }, 60000));
    QCOMPARE(first.state(), QProcess::Running);

    for (const QStringList& arguments : {QStringList{kCode}, QStringList{kCode, QStringLiteral("OtoYedekAl")}}) {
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
    QVERIFY(!lockHeld(folders_.runtime()));
    QProcess third;
    third.start(yedekle(), {kCode});
    QVERIFY(third.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return lockHeld(folders_.runtime()); }, 60000));
    QCOMPARE(third.state(), QProcess::Running);
    third.kill();
    third.waitForFinished();
}

void TestYedekleProcess::unattendedBackup()
{
    saveTarget(target_);
    const auto before = snapshot(program_);
    // As cron starts it: no screen.
    const Run r = run(yedekle(), {kCode, QStringLiteral("OtoYedekAl")}, 120000, withoutScreen());
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(!r.err.contains(QStringLiteral("HATA")) && !r.err.contains(QStringLiteral("BAŞARISIZ")), qPrintable(r.err));

    const QStringList archives = archivesBelow(target_);
    QCOMPARE(archives.size(), 1);
    const QString archive = archives.first();
    QVERIFY(sevenZipAccepts(archive));
    auto contents = sevenZipContents(archive, folders_.fresh(QStringLiteral("7z")));
    QCOMPARE(contents.keys(), before.keys());
    for (auto it = before.begin(); it != before.end(); ++it)
        QVERIFY2(contents.value(it.key()).bytes == it.value().bytes, qPrintable(it.key()));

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
    QTest::newRow("no target file") << QStringLiteral("-")
                                    << QStringLiteral("YEDEKLEME HEDEFİ GİRİLMEDİĞİNDEN OTOMATİK YEDEKLEME ÇALIŞMAYACAK");
    QTest::newRow("empty target") << QString()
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

QTEST_GUILESS_MAIN(TestYedekleProcess)
#include "tst_yedekle_process.moc"
