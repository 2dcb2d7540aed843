// yedekle in a program folder whose directory lies on a server: the backup
// packs a dump of the server's tables taken at that moment, and a restore
// asks, naming the server, before it loads the dump back.
#include "BackupTestSupport.h"
#include "BackupWindow.h"
#include "PgServer.h"
#include "QoraZip.h"
#include "RecordFile.h"
#include "ScriptedSeam.h"
#include "store/Password.h"
#include "store/Server.h"
#include "store/Store.h"

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace backuptest;
using store::Sql;

namespace {

QStringList record(const QString& category, const QString& name)
{
    QStringList v{category, name};
    for (int i = 3; i <= 17; ++i)
        v << QString();
    return v;
}

QStringList names()
{
    QStringList out;
    store::readRows(
        Sql::CompanyList, {},
        [&](const store::RecordSet& rs) {
            out << rs.field("firma_adi");
            return true;
        },
        true);
    return out;
}

// velmora-kur --sunucu for the folder.
bool pointAtServer(PgServer& server, const QString& program)
{
    QProcess setup;
    setup.start(QStringLiteral(VELMORA_SETUP), {u"--sunucu"_s, server.uri(), program});
    return setup.waitForFinished(120000) && setup.exitStatus() == QProcess::NormalExit &&
           setup.exitCode() == 0;
}

void click(QWidget* w, const char* name)
{
    QTest::mouseClick(w->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
}

}  // namespace

class TestServerBackup : public QObject {
    Q_OBJECT
    PrivateFolders folders_;

private slots:
    void dumpPackedAndRestored()
    {
        PgServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        const QString program = folders_.fresh(u"program"_s);
        const QString target = folders_.fresh(u"hedef"_s);
        QVERIFY(pointAtServer(server, program));
        store::setProgramFolder(program);
        store::execute(Sql::CompanyInsert, record(u"GIDA"_s, u"YEDEKTEKİ"_s));
        store::writePassword(u"31"_s);
        writeFile(program + u"/yedekleme.dat"_s, recordLine({target}));

        ScriptedSeam seam;
        {
            backup::BackupWindow w(program);
            QVERIFY(w.load(u"4710265839"_s));
            w.show();
            seam.modalHandlers.push_back(untilClosed());
            click(&w, "Command2");
        }
        QCOMPARE(seam.lastExitCode, 0);
        QVERIFY2(seam.lastText().startsWith(u"YEDEK ALMA İŞLEMİ TAMAMLANDI."_s),
                 qPrintable(seam.lastText()));
        const QStringList archives = archivesBelow(target);
        QCOMPARE(archives.size(), 1);
        // The dump is in the archive, not left in the folder.
        const QString dump = QString::fromLatin1(store::kServerDumpFileName);
        QVERIFY(!QFile::exists(program + u"/"_s + dump));
        const QString unpacked = folders_.fresh(u"7z"_s);
        const auto packed = sevenZipContents(archives.first(), unpacked);
        QVERIFY(packed.contains(dump));
        // The desk's connection file, with the server's password, stays out.
        QVERIFY(QFile::exists(program + u"/sunucu.dat"_s));
        QVERIFY(!packed.contains(u"sunucu.dat"_s));

        // Changes after the backup; the restore's question names the server
        // and puts the server back as it was at the backup.
        store::execute(Sql::CompanyInsert, record(u"GIDA"_s, u"SONRADAN"_s));
        store::writePassword(u"99"_s);
        // A restore of the backup in a window of its own, answering the
        // question with `answer`.
        QString restoring = archives.first();
        const auto restore = [&](seam::Answer answer) {
            seam.clear();
            seam.answers = {answer};
            backup::BackupWindow w(program);
            if (!w.load(u"4710265839"_s))
                return false;
            w.show();
            seam.modalHandlers.push_back(untilClosed());
            w.YEDEKLEE_BASLA(restoring);
            return true;
        };
        QVERIFY(restore(seam::Answer::Yes));
        QCOMPARE(seam.lastExitCode, 0);
        QVERIFY(seam.messages.size() >= 2);
        const auto question =
            std::find_if(seam.messages.begin(), seam.messages.end(), [](const auto& m) {
                return m.text.contains(u"SUNUCUSUNA GERİ YÜKLENSİN Mİ?"_s);
            });
        QVERIFY(question != seam.messages.end());
        QVERIFY2(question->text.contains(u"velmora@127.0.0.1:%1/velmora"_s.arg(server.port())),
                 qPrintable(question->text));
        QVERIFY(!question->text.contains(QString::fromLatin1(PgServer::kPassword)));
        QCOMPARE(question->buttons, seam::Buttons::YesNo);
        QCOMPARE(names(), QStringList{u"YEDEKTEKİ"_s});
        QCOMPARE(store::readPassword(), u"31"_s);
        QVERIFY(!QFile::exists(program + u"/"_s + dump));

        // Answered No: the server keeps what it has.
        store::execute(Sql::CompanyInsert, record(u"GIDA"_s, u"KALSIN"_s));
        QVERIFY(restore(seam::Answer::No));
        QCOMPARE(seam.lastExitCode, 0);
        QCOMPARE(names(), (QStringList{u"YEDEKTEKİ"_s, u"KALSIN"_s}));

        // A backup of the files, taken before the folder went to the server:
        // refused naming the server, nothing changed, never "TAMAMLANDI".
        const QString filesFolder = folders_.fresh(u"dosyalar"_s);
        const QString filesTarget = folders_.fresh(u"hedef-dosyalar"_s);
        QVERIFY(makeProgramFolder(filesFolder));
        writeFile(filesFolder + u"/yedekleme.dat"_s, recordLine({filesTarget}));
        {
            seam.clear();
            backup::BackupWindow w(filesFolder);
            QVERIFY(w.load(u"4710265839"_s));
            seam.modalHandlers.push_back(untilClosed());
            click(&w, "Command2");
            QCOMPARE(seam.lastExitCode, 0);
        }
        const QString filesArchive = archivesBelow(filesTarget).value(0);
        QVERIFY(!filesArchive.isEmpty());
        const auto before = snapshot(program);
        restoring = filesArchive;
        QVERIFY(restore(seam::Answer::Yes));
        QCOMPARE(seam.endCalls, 0);
        QCOMPARE(seam.messages.last().title, u"HATA"_s);
        QVERIFY2(seam.lastText().contains(u"velmora@127.0.0.1:%1/velmora"_s.arg(server.port())) &&
                     seam.lastText().contains(u"HİÇBİR DOSYA DEĞİŞTİRİLMEDİ."_s) &&
                     !seam.lastText().contains(u"TAMAMLANDI"_s),
                 qPrintable(seam.lastText()));
        QCOMPARE(snapshot(program), before);
        QCOMPARE(names(), (QStringList{u"YEDEKTEKİ"_s, u"KALSIN"_s}));

        // The dump cannot be loaded (the server is gone): no file has moved.
        QVERIFY(server.stop());
        restoring = archives.first();
        QVERIFY(restore(seam::Answer::Yes));
        QCOMPARE(seam.endCalls, 0);
        QVERIFY2(seam.lastText().contains(u"HİÇBİR DOSYA DEĞİŞTİRİLMEDİ."_s),
                 qPrintable(seam.lastText()));
        QCOMPARE(snapshot(program), before);
        QVERIFY(!QFile::exists(program + u"/.yedekle-calisma"_s));
        store::setProgramFolder(QString());
    }

    // A server that cannot be reached: no archive, the failure named.
    void serverDownNoBackup()
    {
        PgServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        const QString program = folders_.fresh(u"program2"_s);
        const QString target = folders_.fresh(u"hedef2"_s);
        QVERIFY(pointAtServer(server, program));
        writeFile(program + u"/yedekleme.dat"_s, recordLine({target}));
        QVERIFY(server.stop());
        ScriptedSeam seam;
        backup::BackupWindow w(program);
        QVERIFY(w.load(u"4710265839"_s));
        w.show();
        click(&w, "Command2");
        QVERIFY(seam.modalShown.isEmpty());
        QCOMPARE(seam.messages.size(), 1);
        QVERIFY2(seam.lastText().contains(u"SUNUCUYA BAĞLANILAMADI.\n"_s),
                 qPrintable(seam.lastText()));
        QVERIFY(archivesBelow(target).isEmpty());
        QVERIFY(!QFile::exists(program + u"/"_s + QString::fromLatin1(store::kServerDumpFileName)));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestServerBackup t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_serverbackup.moc"
