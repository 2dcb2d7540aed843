// Two desks on one server: a save or delete applies only to the record as
// the desk read it (the cases are in DeskConflict.h), and tables made
// before the change counter get it when a desk first opens them.
#include "DeskConflict.h"
#include "PgServer.h"

#include "store/Server.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

class TestServerConflict : public QObject {
    Q_OBJECT
    std::unique_ptr<PgServer> server_;
    int databases_ = 0;

    // A program folder pointed at a fresh database with the directory's
    // tables.
    struct Folder {
        QTemporaryDir dir;
        bool ok = false;
    };
    std::unique_ptr<Folder> folder()
    {
        auto f = std::make_unique<Folder>();
        const QString name = QStringLiteral("masa%1").arg(++databases_);
        if (!server_->sqlOk(QStringLiteral("create database ") + name, QStringLiteral("postgres")))
            return f;
        const store::ServerSettings s = store::parseServerUri(server_->uri(name));
        store::writeServerFile(f->dir.path(), s);
        store::ensureServerSchema(s);
        store::setProgramFolder(f->dir.path());
        f->ok = true;
        return f;
    }

private slots:
    void initTestCase()
    {
        server_ = std::make_unique<PgServer>();
        QVERIFY2(server_->ok(), qPrintable(server_->error()));
    }
    void cleanup() { store::setProgramFolder(QString()); }

    void otherDeskSavesFirst()
    {
        const auto f = folder();
        QVERIFY(f->ok);
        deskconflict::otherDeskSavesFirst();
    }
    void thisDeskSavesFirst()
    {
        const auto f = folder();
        QVERIFY(f->ok);
        deskconflict::thisDeskSavesFirst();
    }
    void deleteRacesEdit()
    {
        const auto f = folder();
        QVERIFY(f->ok);
        deskconflict::deleteRacesEdit();
    }

    // A restore takes away records added after the dump; their keys are
    // not given again, so a desk still listing one cannot delete a new
    // record by its key.
    void keysNotGivenAgainAfterRestore()
    {
        const auto f = folder();
        QVERIFY(f->ok);
        const screens::RecordKind& k = deskconflict::kind();
        for (const char* name : {"A", "B", "C"})
            addRecord(k, sampleValues(u"OTEL"_qs, QString::fromLatin1(name)));
        const QString dump = f->dir.filePath(QStringLiteral("dokum.dat"));
        store::writeServerDump(f->dir.path(), dump);
        addRecord(k, sampleValues(u"OTEL"_qs, u"D"_qs));
        const QStringList stale = addRecord(k, sampleValues(u"OTEL"_qs, u"E"_qs));
        QCOMPARE(stale[store::kKeyCell], u"5"_qs);

        store::loadServerDump(f->dir.path(), dump);
        QCOMPARE(records(k).size(), 3);
        const QStringList fresh = addRecord(k, sampleValues(u"OTEL"_qs, u"YENİ"_qs));
        QCOMPARE(fresh[store::kKeyCell], u"6"_qs);
        // A second load with nothing given since keeps the counter too.
        store::loadServerDump(f->dir.path(), dump);
        QCOMPARE(addRecord(k, sampleValues(u"OTEL"_qs, u"SONRA"_qs))[store::kKeyCell], u"7"_qs);

        QCOMPARE(store::deleteRecord(store::Kind::Company, stale).outcome,
                 store::WriteOutcome::Deleted);
        QCOMPARE(records(k).size(), 4);
    }

    // Two desks import one file at once: each row is added once, the new
    // category once.
    void twoImportsOfOneFile()
    {
        const auto f = folder();
        QVERIFY(f->ok);
        QByteArray csv = "Firma,Kategori\n";
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 300; ++i)
                csv += "FİRMA " + QByteArray::number(i) + ",YENİ KATEGORİ\n";
        const QString file = f->dir.filePath(QStringLiteral("liste.csv"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(csv);
        out.close();
        QProcess a, b;
        for (QProcess* p : {&a, &b})
            p->start(QStringLiteral(VELMORA_SETUP),
                     {QStringLiteral("--ice-aktar"), file, f->dir.path()});
        for (QProcess* p : {&a, &b}) {
            QVERIFY(p->waitForFinished(-1));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        }
        QCOMPARE(records(deskconflict::kind()).size(), 300);
        QCOMPARE(server_->sql(QStringLiteral("select count(*) from kategori where kategori = "
                                             "'YENİ KATEGORİ'"),
                              QStringLiteral("masa%1").arg(databases_)),
                 QStringList{QStringLiteral("1")});
    }

    // A password is not stored for a connection that does not check the
    // server's identity, unless asked for; on this machine's loopback it is.
    void passwordOnlyToAnAuthenticatedServer()
    {
        QTemporaryDir dir;
        const auto kur = [&](const QStringList& args) {
            QProcess p;
            p.start(QStringLiteral(VELMORA_KUR), QStringList{QStringLiteral("--sunucu")} + args);
            p.waitForFinished(-1);
            return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardError()));
        };
        for (const QString& c : {u"host=192.0.2.1 dbname=v user=u password='gizli 1'"_qs,
                                 u"postgresql://u:gizli@192.0.2.1/v?sslmode=require"_qs}) {
            const auto [status, err] = kur({c, dir.path()});
            QCOMPARE(status, 1);
            QVERIFY2(err.startsWith(u"ŞİFRE KAYDEDİLMEDİ: BAĞLANTI SUNUCUNUN KİMLİĞİNİ "
                                    "DOĞRULAMIYOR.\nsslmode=verify-full"_qs),
                     qPrintable(err));
            QVERIFY(!err.contains(u"gizli"_qs));
            QVERIFY(!QFile::exists(store::serverFilePath(dir.path())));
        }
        const QString db = QStringLiteral("masa%1").arg(++databases_);
        QVERIFY(
            server_->sqlOk(QStringLiteral("create database ") + db, QStringLiteral("postgres")));
        const auto [status, err] =
            kur({u"--dogrulamasiz"_qs, server_->uri(db) + u"?sslmode=disable"_qs, dir.path()});
        QVERIFY2(status == 0, qPrintable(err));
        QVERIFY(QFile::exists(store::serverFilePath(dir.path())));
    }

    // After the move to the server, a folder that lost its connection file
    // refuses its files instead of showing their old records.
    void movedFilesRefusedWithoutTheServer()
    {
        QTemporaryDir dir;
        store::createDatabaseFiles(dir.path());
        store::setProgramFolder(dir.path());
        addRecord(deskconflict::kind(), sampleValues(u"OTEL"_qs, u"TAŞINAN"_qs));
        const QString db = QStringLiteral("masa%1").arg(++databases_);
        QVERIFY(
            server_->sqlOk(QStringLiteral("create database ") + db, QStringLiteral("postgres")));
        const store::ServerSettings s = store::parseServerUri(server_->uri(db));
        store::writeServerFile(dir.path(), s);
        store::ensureServerSchema(s);
        QCOMPARE(store::moveFilesToServer(dir.path()).companies, 1);
        QCOMPARE(records(deskconflict::kind()).size(), 1);

        QVERIFY(QFile::remove(store::serverFilePath(dir.path())));
        try {
            records(deskconflict::kind());
            QFAIL("the moved files were read");
        } catch (const store::StoreError& e) {
            QCOMPARE(e.message(),
                     u"KAYITLAR SUNUCUYA TAŞINDI (%1); BU KLASÖRDEKİ DOSYALAR "
                     "ESKİDİR VE AÇILMAZ. KLASÖRDE sunucu.dat YOK: KLASÖRÜ SUNUCUYA "
                     "YENİDEN BAĞLAYIN (velmora-kur --sunucu - KLASÖR)."_qs.arg(s.describe()));
            QVERIFY(!e.message().contains(QString::fromLatin1(PgServer::kPassword)));
        }
        // Connected again, the desk reads the server.
        store::writeServerFile(dir.path(), s);
        QCOMPARE(records(deskconflict::kind()).size(), 1);
    }

    // Tables of a directory made before the change counter: the schema
    // check accepts them after adding it, every record at 0.
    void olderTablesGetTheCounter()
    {
        const auto f = folder();
        QVERIFY(f->ok);
        const QString db = QStringLiteral("masa%1").arg(databases_);
        QVERIFY(server_->sqlOk(QStringLiteral("alter table kayitlar drop column surum; "
                                              "alter table kisiler drop column surum; "
                                              "insert into kayitlar(kategori, firma_adi) "
                                              "values('OTEL', 'ESKİ')"),
                               db));
        QCOMPARE(store::ensureServerSchema(store::parseServerUri(server_->uri(db))),
                 store::SchemaResult::Accepted);
        QCOMPARE(server_->sql(QStringLiteral("select firma_adi, surum from kayitlar"), db),
                 QStringList{QStringLiteral("ESKİ|0")});
        QVERIFY(server_->sqlOk(QStringLiteral("alter table kisiler drop column surum"), db));
        // A desk's first open adds it too.
        QCOMPARE(store::readRecord(store::Kind::Person, QStringLiteral("1")), QStringList());
        QCOMPARE(server_->sql(QStringLiteral("select count(*) from information_schema.columns "
                                             "where table_name = 'kisiler' and "
                                             "column_name = 'surum'"),
                              db),
                 QStringList{QStringLiteral("1")});
    }
};

int main(int argc, char** argv)
{
    if (const int desk = deskconflict::otherDeskMain(argc, argv); desk >= 0)
        return desk;
    QApplication app(argc, argv);
    TestServerConflict t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_serverconflict.moc"
