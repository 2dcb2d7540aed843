// The compression engine meets a source file that is gone by the time it is
// read (a journal of a database that came and went with a commit): the file
// is skipped and the job still succeeds. yedekle packs a tree of hard links
// of its own, whose files cannot vanish, so its backups do not depend on
// this; other hosts of the control do.
//
// The job is paused while it compresses the first, large file; the last
// file is deleted; then the job resumes.

#include "BackupTestSupport.h"
#include "QoraZip.h"

#include <QSignalSpy>
#include <QtTest>

using namespace backuptest;

class TestVanishedSource : public QObject {
    Q_OBJECT

    PrivateFolders folders_;

private slots:
    void vanishedFileIsSkipped();
};

void TestVanishedSource::vanishedFileIsSkipped()
{
    const QString source = folders_.fresh(QStringLiteral("kaynak"));
    const QString out = folders_.fresh(QStringLiteral("çıktı"));
    writeFile(source + QStringLiteral("/a.bin"), noise(24 << 20, 1));
    writeFile(source + QStringLiteral("/m.txt"), "kalır");
    writeFile(source + QStringLiteral("/z.bin"), noise(6 << 20, 2));

    QoraZip control;
    bool paused = false;
    connect(&control, &QoraZip::Status, this, [&](int status) {
        if (status == 2 && !paused) {  // compressing: the selection is made
            control.QoraZipPause();
            paused = true;
        }
    });
    QSignalSpy finished(&control, &QoraZip::Finished);
    control.QoraZipCompress(
        QStringLiteral("<zip-compression-mode=create-new-zipfile><compression-level=6>"
                       "<directory-with-the-files-to-compress=") +
        source + QStringLiteral("><destination-directory=") + out +
        QStringLiteral("><destination-zipfile=v.zip><files-selection=*.*>"));
    QVERIFY(QTest::qWaitFor([&] { return paused || !finished.isEmpty(); }, 60000));
    QVERIFY2(finished.isEmpty(), "the job ended before it could be paused");
    QVERIFY(QFile::remove(source + QStringLiteral("/z.bin")));
    control.QoraZipResume();
    QVERIFY(finished.wait(120000) || finished.size() == 1);
    const int code = finished.first().at(0).toInt();
    qInfo("result %d %s", code, qPrintable(finished.first().at(1).toString()));
    QCOMPARE(code, 0);
    const Run listing = run(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"),
                                                   out + QStringLiteral("/v.zip")});
    QVERIFY(listing.out.contains(QStringLiteral("Path = a.bin")));
    QVERIFY(listing.out.contains(QStringLiteral("Path = m.txt")));
    QVERIFY(!listing.out.contains(QStringLiteral("Path = z.bin")));
}

QTEST_MAIN(TestVanishedSource)
#include "tst_vanished_source.moc"
