// Two desks on one server: a save or delete applies only to the record as
// the desk read it (the cases are in DeskConflict.h), and tables made
// before the change counter get it when a desk first opens them.
#include "DeskConflict.h"
#include "PgServer.h"

#include "store/Server.h"

#include <QApplication>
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
