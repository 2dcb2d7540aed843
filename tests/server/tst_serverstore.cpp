// The directory store on a real PostgreSQL server that the test starts for
// itself: the set-up tool's schema and move, the statements through the
// server, several writing processes, a server that stops and comes back,
// and the dump a backup packs.
#include "PgServer.h"
#include "ProgramFolder.h"
#include "ScriptedSeam.h"
#include "SearchComparison.h"
#include "screens/ListScreen.h"
#include "screens/RecordKind.h"
#include "search/ListSearch.h"
#include "setup/SampleData.h"
#include "shell/PasswordScreen.h"
#include "shell/SignIn.h"
#include "store/Batch.h"
#include "store/Password.h"
#include "store/Server.h"
#include "store/ServerSearch.h"
#include "store/Store.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "StoreRows.h"

using namespace Qt::StringLiterals;
using store::Sql;

namespace {

using fixtures::record;
using fixtures::rows;

QStringList column(Sql id, const QString& name, const QStringList& params = {}, bool all = false)
{
    QStringList out;
    for (const QStringList& r : rows(id, {name}, params, all))
        out << r.first();
    return out;
}

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run kur(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(QStringLiteral(VELMORA_KUR), args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    Run r;
    if (!p.waitForFinished(300000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Child mode: adds `count` companies through the store, as another desk
// would, and exits non-zero on the first failure.
int writerMain(const QString& folder, const QString& tag, int count)
{
    store::setProgramFolder(folder);
    try {
        for (int i = 0; i < count; ++i) {
            store::execute(Sql::CompanyInsert, record(u"MASA"_s, u"%1 %2"_s.arg(tag).arg(i)));
            store::execute(Sql::MailGroupAdd, {u"%1 %2"_s.arg(tag).arg(i)});
        }
    } catch (const store::StoreError& e) {
        fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

PgServer* g_server = nullptr;

// A program folder pointed at a fresh database of the test server.
struct ServerFolder {
    QTemporaryDir dir;
    QString database;
    Run setup;
    explicit ServerFolder(const QString& name) : database(name)
    {
        if (!g_server->sqlOk(u"create database "_s + name, u"postgres"_s))
            return;
        setup = kur({u"--sunucu"_s, g_server->uri(name), dir.path()});
        store::setProgramFolder(dir.path());
    }
    ~ServerFolder() { store::setProgramFolder(QString()); }
    QString path() const { return dir.path(); }
};

}  // namespace

class TestServerStore : public QObject {
    Q_OBJECT
    std::unique_ptr<PgServer> server_;

private slots:
    void initTestCase()
    {
        server_ = std::make_unique<PgServer>();
        QVERIFY2(server_->ok(), qPrintable(server_->error()));
        g_server = server_.get();
    }

    // The set-up tool makes the schema once, accepts it again from another
    // desk, and refuses a database whose tables are not the directory's.
    void schemaCreatedAcceptedRefused()
    {
        ServerFolder first(u"kurulum"_s);
        QCOMPARE(first.setup.status, 0);
        QVERIFY2(first.setup.out.contains(u"oluşturuldu"_s), qPrintable(first.setup.out));
        const QString file = store::serverFilePath(first.path());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(store::readPassword(), u"750913"_s);
        QCOMPARE(server_->sql(
                     u"select collname, collprovider from pg_collation where collname = 'turkce'"_s,
                     u"kurulum"_s),
                 QStringList{u"turkce|i"_s});

        // A second desk, the URI read from standard input: accepted, nothing
        // made twice, the first desk's data untouched.
        store::execute(Sql::CompanyCategoryAdd, {u"İLK"_s});
        QTemporaryDir second;
        const Run again =
            kur({u"--sunucu"_s, u"-"_s, second.path()}, server_->uri(u"kurulum"_s).toUtf8() + "\n");
        QCOMPARE(again.status, 0);
        QVERIFY2(again.out.contains(u"uygun"_s), qPrintable(again.out));
        QCOMPARE(server_->sql(u"select count(*) from parola"_s, u"kurulum"_s), QStringList{u"1"_s});
        store::setProgramFolder(second.path());
        QCOMPARE(column(Sql::CompanyCategories, u"kategori"_s), QStringList{u"İLK"_s});

        // Tables that are not the directory's: refused, no connection file.
        QVERIFY(server_->sqlOk(u"create database yabanci"_s, u"postgres"_s));
        QVERIFY(server_->sqlOk(u"create table kayitlar (kodu integer, ad text)"_s, u"yabanci"_s));
        QTemporaryDir third;
        const Run refused = kur({u"--sunucu"_s, server_->uri(u"yabanci"_s), third.path()});
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains(u"uyuşmuyor"_s), qPrintable(refused.err));
        QVERIFY(!store::serverBacked(third.path()));
        QCOMPARE(
            server_->sql(
                u"select count(*) from information_schema.tables where table_schema='public'"_s,
                u"yabanci"_s),
            QStringList{u"1"_s});
        store::setProgramFolder(QString());
    }

    // The set-up tool's import and database check on a server-backed folder:
    // the rows arrive on the server in one go, a second import adds nothing,
    // and the check reads the server's tables and fails once it is gone.
    void importAndCheckOnServer()
    {
        ServerFolder folder(u"aktarim"_s);
        QCOMPARE(folder.setup.status, 0);
        const QString csv = folder.path() + u"/liste.csv"_s;
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("FİRMA ADI;CEP TEL-1;KATEGORİ\nistanbul kırtasiye;0532 111 22 33;kırtasiye\n"
                "ankara matbaa;0312 444 55 66;matbaa\n");
        f.close();
        const Run first = kur({u"--ice-aktar"_s, csv, folder.path()});
        QVERIFY2(first.status == 0, qPrintable(first.err + first.out));
        QCOMPARE(server_->sql(u"select firma_adi from kayitlar order by kodu"_s, u"aktarim"_s),
                 (QStringList{u"İSTANBUL KIRTASİYE"_s, u"ANKARA MATBAA"_s}));
        QCOMPARE(server_->sql(u"select count(*) from kategori"_s, u"aktarim"_s),
                 QStringList{u"2"_s});
        const Run again = kur({u"--ice-aktar"_s, csv, folder.path()});
        QCOMPARE(again.status, 0);
        QCOMPARE(server_->sql(u"select count(*) from kayitlar"_s, u"aktarim"_s),
                 QStringList{u"2"_s});
        QVERIFY(!QFileInfo::exists(folder.path() + u"/firmalar.mdb"_s));

        // The export reads the server's records the same way.
        for (const QString& name : {u"rehber.pdf"_s, u"rehber.vcf"_s, u"rehber.csv"_s}) {
            const QString file = folder.path() + u'/' + name;
            const Run out = kur({u"--disa-aktar"_s, file, folder.path()});
            QVERIFY2(out.status == 0, qPrintable(out.err + out.out));
            QCOMPARE(out.out, u"2 KAYIT %1 DOSYASINA YAZILDI.\n"_s.arg(file));
        }
        QFile exported(folder.path() + u"/rehber.csv"_s);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(exported.readAll())
                    .contains(u"\"KIRTASİYE\";\"İSTANBUL KIRTASİYE\""_s));

        const Run check = kur({u"--denetle"_s, folder.path()});
        QVERIFY2(check.status == 0, qPrintable(check.err + check.out));
        QVERIFY2(check.out.contains(u"SUNUCU"_s) && check.out.contains(u"SAĞLAM"_s),
                 qPrintable(check.out));
        QVERIFY(!check.out.contains(u"BULUNAMADI"_s));
        QVERIFY(server_->sqlOk(u"alter table ayarlar alter column infmailkullaniciadi "
                               u"type text collate \"C\""_s,
                               u"aktarim"_s));
        const Run differs = kur({u"--denetle"_s, folder.path()});
        QCOMPARE(differs.status, 1);
        QVERIFY2(differs.out.contains(u"BOZUK (ayarlar.infmailkullaniciadi Türkçe sıralanmıyor)"_s),
                 qPrintable(differs.out));
        QVERIFY(server_->sqlOk(u"drop table mailler"_s, u"aktarim"_s));
        const Run broken = kur({u"--denetle"_s, folder.path()});
        QCOMPARE(broken.status, 1);
        QVERIFY2(broken.out.contains(u"AÇILAMADI"_s), qPrintable(broken.out));
    }

    // Unreachable server and refused login: "SUNUCUYA BAĞLANILAMADI." and a
    // Turkish cause, never the password; no connection file is written.
    void refusedConnections_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("cause");
        const QString wrong = u"yanlis-Sifre-9137"_s;
        QTest::newRow("wrong password")
            << server_->uri(u"velmora"_s, wrong) << u"parolayı kabul etmedi"_s;
        QTest::newRow("no such database") << server_->uri(u"olmayan"_s) << u"veritabanı yok"_s;
        QTest::newRow("nobody listening") << u"postgresql://velmora:%1@127.0.0.1:1/velmora"_s.arg(
                                                 QString::fromLatin1(PgServer::kPassword))
                                          << u"ulaşılamıyor"_s;
        QTest::newRow("TLS asked, server without")
            << server_->uri() + u"?sslmode=require"_s << u"TLS"_s;
        QTest::newRow("not a URI")
            << u"postgresql://velmora:yanlis-Sifre-9137@[::1/x"_s << u"bağlantı adresi değil"_s;
    }
    void refusedConnections()
    {
        QFETCH(QString, uri);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const Run r = kur({u"--sunucu"_s, uri, dir.path()});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(cause), qPrintable(r.err));
        if (!uri.startsWith(u"postgresql://velmora:yanlis-Sifre-9137@["_s))
            QVERIFY2(r.err.startsWith(u"SUNUCUYA BAĞLANILAMADI.\n"_s), qPrintable(r.err));
        QVERIFY(!r.err.contains(u"Sifre-9137"_s) &&
                !r.err.contains(QString::fromLatin1(PgServer::kPassword)));
        QVERIFY(!store::serverBacked(dir.path()));
    }

    // A password on the command line leaves the process list as soon as the
    // tool has read it: a server that never answers keeps the tool waiting
    // while its command line is looked at.
    void passwordLeavesTheProcessList()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
        QVERIFY(::listen(listener, 4) == 0);
        QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) == 0);
        const QString secret = u"Gizli-9137-Parola"_s;
        QTemporaryDir dir;
        QProcess p;
        p.start(
            QStringLiteral(VELMORA_KUR),
            {u"--sunucu"_s,
             u"postgresql://velmora:%1@127.0.0.1:%2/velmora?connect_timeout=10"_s.arg(secret).arg(
                 ntohs(a.sin_port)),
             dir.path()});
        QVERIFY(p.waitForStarted());
        QByteArray cmdline;
        const bool masked = QTest::qWaitFor(
            [&] {
                QFile f(u"/proc/%1/cmdline"_s.arg(p.processId()));
                if (f.open(QIODevice::ReadOnly))
                    cmdline = f.readAll();
                return cmdline.contains("velmora:xxxxxxxxxxxxxxxxx@");
            },
            60000);
        QVERIFY2(masked, cmdline.constData());
        QVERIFY(!cmdline.contains(secret.toUtf8()));
        QVERIFY(p.waitForFinished(120000));
        ::close(listener);
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.startsWith(u"SUNUCUYA BAĞLANILAMADI.\n"_s), qPrintable(err));
        QVERIFY(!err.contains(secret));
    }

    // Every statement of the catalogue through the server: records,
    // categories in Turkish order, edit and delete by key, password, mail
    // settings, values with quotes and line breaks.
    void statementsThroughServer()
    {
        ServerFolder f(u"islemler"_s);
        QCOMPARE(f.setup.status, 0);
        for (const QString& c : {u"ZEYTİN"_s, u"ÇAY"_s, u"CAM"_s, u"İNŞAAT"_s, u"IŞIK"_s,
                                 u"ŞEKER"_s, u"ÖRGÜ"_s, u"OTO"_s})
            QCOMPARE(store::execute(Sql::CompanyCategoryAdd, {c}), 1);
        QCOMPARE(column(Sql::CompanyCategoriesSorted, u"kategori"_s),
                 (QStringList{u"CAM"_s, u"ÇAY"_s, u"IŞIK"_s, u"İNŞAAT"_s, u"OTO"_s, u"ÖRGÜ"_s,
                              u"ŞEKER"_s, u"ZEYTİN"_s}));
        QCOMPARE(column(Sql::CompanyCategories, u"kategori"_s).first(), u"ZEYTİN"_s);

        QStringList quoted = record(u"ÇAY"_s, u"O'NEİL \"ÇAY\"\\"_s);
        quoted[16] = u"SATIR 1\nSATIR 2\tSEKME"_s;
        QCOMPARE(store::execute(Sql::CompanyInsert, quoted), 1);
        QCOMPARE(store::execute(Sql::CompanyInsert, record(u"CAM"_s, u"CAMCI"_s)), 1);
        QCOMPARE(store::execute(Sql::CompanyInsert, record(u"ÇAY"_s, u"ÇAYCI"_s)), 1);
        QCOMPARE(store::execute(Sql::PersonInsert, record(u"AİLE"_s, u"AYŞE"_s)), 1);

        const QList<QStringList> all = rows(
            Sql::CompanyList, {u"kategori"_s, u"firma_adi"_s, u"acikadres"_s, u"kodu"_s}, {}, true);
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0][1], u"CAMCI"_s);
        QCOMPARE(all[1][1], u"O'NEİL \"ÇAY\"\\"_s);
        QCOMPARE(all[1][2], u"SATIR 1\nSATIR 2\tSEKME"_s);
        QCOMPARE(all[2][1], u"ÇAYCI"_s);
        QCOMPARE(column(Sql::CompanyList, u"firma_adi"_s, {u"ÇAY"_s}),
                 (QStringList{u"O'NEİL \"ÇAY\"\\"_s, u"ÇAYCI"_s}));
        QCOMPARE(column(Sql::PersonList, u"firma_adi"_s, {}, true), QStringList{u"AYŞE"_s});

        const QString key = all[2][3];
        QStringList edited = record(u"CAM"_s, u"ÇAYCI VE CAMCI"_s);
        QCOMPARE(store::execute(Sql::CompanyUpdate, edited << key << u"0"_s), 1);
        QCOMPARE(column(Sql::CompanyList, u"firma_adi"_s, {u"CAM"_s}),
                 (QStringList{u"CAMCI"_s, u"ÇAYCI VE CAMCI"_s}));
        QCOMPARE(store::execute(Sql::CompanyDelete, {key, u"0"_s}), 0);  // saved since
        QCOMPARE(store::execute(Sql::CompanyDelete, {key, u"1"_s}), 1);
        QCOMPARE(store::execute(Sql::CompanyDelete, {key, u"1"_s}), 0);
        QCOMPARE(column(Sql::CompanyList, u"firma_adi"_s, {}, true).size(), 2);

        const QList<QStringList> cats =
            rows(Sql::CompanyCategoryScreen, {u"kodu"_s, u"kategori"_s});
        QCOMPARE(cats.first()[1], u"CAM"_s);
        QCOMPARE(store::execute(Sql::CompanyCategoryDelete, {cats.first()[0]}), 1);
        QCOMPARE(column(Sql::CompanyCategoriesSorted, u"kategori"_s).first(), u"ÇAY"_s);

        store::writePassword(u"42"_s);
        QCOMPARE(store::readPassword(), u"42"_s);
        QCOMPARE(server_->sql(u"select count(*) from parola"_s, f.database), QStringList{u"1"_s});

        QCOMPARE(store::execute(Sql::MailGroupAdd, {u"ÇAY"_s}), 1);
        QCOMPARE(store::execute(Sql::MailAddressAdd, {u"ÇAY"_s, u"a@b.c"_s}), 1);
        QCOMPARE(column(Sql::MailGroupFind, u"grupadi"_s, {u"ÇAY"_s}), QStringList{u"ÇAY"_s});
        for (const QString& user : {u"zeynep"_s, u"çağla"_s, u"ahmet"_s})
            QCOMPARE(store::execute(Sql::MailSettingsAdd,
                                    {u"smtp.ornek"_s, user, u"s'fre"_s, u"VELMORA"_s}),
                     1);
        const QList<QStringList> settings =
            rows(Sql::MailSettingsList, {u"id"_s, u"infMailKullaniciAdi"_s, u"infMailSunucu"_s});
        QCOMPARE(settings.size(), 3);
        QCOMPARE(settings[0][1], u"ahmet"_s);
        QCOMPARE(settings[1][1], u"çağla"_s);
        QCOMPARE(store::execute(Sql::MailSettingsDelete, {settings[1][0]}), 1);
        QCOMPARE(column(Sql::MailSettingsList, u"infMailKullaniciAdi"_s),
                 (QStringList{u"ahmet"_s, u"zeynep"_s}));

        // Sample data goes to the server too; no database file is made.
        const int before = column(Sql::PersonList, u"kodu"_s, {}, true).size();
        const Run sample = kur({u"--ornek-veri"_s, u"3"_s, f.path()});
        QCOMPARE(sample.status, 0);
        QCOMPARE(column(Sql::PersonList, u"kodu"_s, {}, true).size(), before + 3);
        QVERIFY(!QFile::exists(f.dir.filePath(u"firmalar.mdb"_s)));
    }

    // The server's Turkish collation orders as the files' does, on every
    // kind of name a user may type.
    void sameOrderAsFiles()
    {
        const QStringList names = {
            u"ÇAY"_s,  u"CAM"_s,  u"cam"_s, u"Cam"_s,   u"IŞIK"_s, u"İNŞAAT"_s, u"ilik"_s,
            u"ılık"_s, u"ÖRGÜ"_s, u"OTO"_s, u"ŞEKER"_s, u"SU"_s,   u"ZEYTİN"_s, u"Z"_s,
            u"A B"_s,  u"AB"_s,   u"A-B"_s, u"10"_s,    u"9"_s,    u"Ä"_s,      u"é"_s,
            u"e"_s,    u""_s,     u"ĞÜ"_s,  u"GÜ"_s,    u"GU"_s,   u"I"_s,      u"İ"_s,
            u"i"_s,    u"ı"_s,    u"Q"_s,   u"W"_s,     u"X"_s,    u"ÇAY "_s};
        QStringList onFiles;
        {
            ProgramFolder files;
            QVERIFY(files.ok());
            for (const QString& n : names)
                store::execute(Sql::PersonCategoryAdd, {n});
            onFiles = column(Sql::PersonCategoriesSorted, u"kategori"_s);
        }
        ServerFolder f(u"sira"_s);
        QCOMPARE(f.setup.status, 0);
        for (const QString& n : names)
            store::execute(Sql::PersonCategoryAdd, {n});
        QCOMPARE(column(Sql::PersonCategoriesSorted, u"kategori"_s), onFiles);
        QCOMPARE(column(Sql::PersonCategories, u"kategori"_s), names);
    }

    // The list search finds the same rows in the same order on the server as
    // on the files: all categories and one, texts in any case, none.
    void searchAsOnFiles()
    {
        const auto searches = [] {
            QList<QList<QStringList>> out;
            const QList<std::pair<std::optional<QString>, QString>> cases = {
                {std::nullopt, QString()},      {std::nullopt, u"istanbul"_s},
                {std::nullopt, u"kadıköy"_s},   {std::nullopt, u"LTD"_s},
                {u"GIDA"_s, QString()},         {u"GIDA"_s, u"ş"_s},
                {std::nullopt, u"yok böyle"_s},
            };
            for (const auto& [category, text] : cases) {
                const search::Found f =
                    search::searchRecords(store::Kind::Company, category, text, QFont());
                QList<QStringList> rows;
                for (qsizetype i = 0; i < f.rows.size(); ++i)
                    rows << f.rows.row(i);
                out << rows;
            }
            return out;
        };
        QList<QList<QStringList>> onFiles;
        {
            ProgramFolder files;
            QVERIFY(files.ok());
            setup::addSampleData(files.path(), {400, 0}, 7);
            store::execute(Sql::CompanyInsert, record(u"gıda"_s, u"küçük harfli"_s));
            onFiles = searches();
        }
        ServerFolder f(u"arama"_s);
        QCOMPARE(f.setup.status, 0);
        setup::addSampleData(f.path(), {400, 0}, 7);
        store::execute(Sql::CompanyInsert, record(u"gıda"_s, u"küçük harfli"_s));
        const QList<QList<QStringList>> onServer = searches();
        QCOMPARE(onServer.size(), onFiles.size());
        QCOMPARE(onServer.first().size(), 401);
        for (qsizetype i = 0; i < onFiles.size(); ++i)
            QCOMPARE(onServer[i], onFiles[i]);

        // Another desk's record is there at the next search.
        QProcess desk;
        desk.start(QCoreApplication::applicationFilePath(),
                   {u"--writer"_s, f.path(), u"ÖTEKİ"_s, u"1"_s});
        QVERIFY(desk.waitForFinished(120000));
        QCOMPARE(desk.exitCode(), 0);
        QCOMPARE(search::searchRecords(store::Kind::Company, std::nullopt, u"öteki"_s, QFont())
                     .rows.size(),
                 1);
    }

    // The search the server runs agrees row for row and in order with the
    // search tested on the desk, over random texts, categories and odd
    // values: letters whose capital on the server is another than the
    // desk's (ß, ᾳ, ŉ, the ligatures), LIKE's own characters, the character
    // between the folded values, values all empty. Only the rows found
    // come from the server.
    void serverSearchAsDeskSearch()
    {
        ServerFolder f(u"katlama"_s);
        QVERIFY2(f.setup.status == 0, qPrintable(f.setup.err + f.setup.out));
        setup::addSampleData(f.path(), {300, 200}, 11);
        const QStringList odd = {u"Straße ᾳ ŉ ǰ ﬀ ΐ"_s, u"%100 _alt\\çizgi"_s, u"a\u0001b ıi İI"_s,
                                 u"ǅ ǈ ꞵ 𐐨𐐀"_s};
        for (const Sql insert : {Sql::CompanyInsert, Sql::PersonInsert}) {
            for (const QString& v : odd)
                store::execute(insert, record(u"TUHAF"_s, v));
            store::execute(insert, QStringList(store::kValueCount, QString()));
            store::execute(insert, record(u"gıda"_s, u"küçük harfli"_s));
        }
        QRandomGenerator rng(24);
        for (const store::Kind kind : {store::Kind::Company, store::Kind::Person}) {
            fixtures::compareRandomSearches(kind, u"aAiIİıçÇşŞğĞöÖüÜ 0123-.%_\\\u0001ßſᾳŉ"_s, 500,
                                            rng);
            if (QTest::currentTestFailed())
                return;
        }
        const qint64 before = store::serverSearchBytesReceived();
        QCOMPARE(search::searchRecords(store::Kind::Company, std::nullopt, u"STRASSE"_s, QFont())
                     .rows.size(),
                 0);
        QCOMPARE(search::searchRecords(store::Kind::Company, std::nullopt, u"straße"_s, QFont())
                     .rows.size(),
                 1);
        QVERIFY(store::serverSearchBytesReceived() - before < 1000);
    }

    // Tables made by the version before the server search: a desk makes the
    // folded tables at its first search where it may, the set-up tool
    // whenever it runs; a desk that may not searches as before.
    void tablesOfEarlierVersion()
    {
        ServerFolder f(u"eski"_s);
        QVERIFY2(f.setup.status == 0, qPrintable(f.setup.err + f.setup.out));
        setup::addSampleData(f.path(), {120, 0}, 3);
        const QString dropSearch =
            u"drop table kayitlar_arama, kisiler_arama; drop function kayitlar_arama_yaz, "
            "kisiler_arama_yaz, velmora_katla cascade"_s;
        const auto search = [] {
            return search::searchRecords(store::Kind::Company, std::nullopt, u"a"_s, QFont())
                .rows.size();
        };
        const qsizetype expected =
            search::searchRecordsUncached(store::Kind::Company, std::nullopt, u"a"_s, QFont())
                .rows.size();
        QVERIFY(expected > 0);
        const QStringList folded = {u"120"_s};
        QVERIFY(g_server->sqlOk(dropSearch, f.database));
        QCOMPARE(search(), expected);
        QCOMPARE(g_server->sql(u"select count(*) from kayitlar_arama"_s, f.database), folded);

        QVERIFY(g_server->sqlOk(dropSearch, f.database));
        QCOMPARE(kur({u"--sunucu"_s, g_server->uri(f.database), f.path()}).status, 0);
        QCOMPARE(g_server->sql(u"select count(*) from kayitlar_arama"_s, f.database), folded);

        // A desk's user that may read and write the records but make nothing.
        QVERIFY(g_server->sqlOk(dropSearch, f.database));
        QVERIFY(g_server->sqlOk(
            u"create role masa login password 'masa-parola'; grant select, insert, update, "
            "delete on all tables in schema public to masa; grant usage on all sequences in "
            "schema public to masa; revoke create on schema public from public"_s,
            f.database));
        QTemporaryDir desk;
        store::writeServerFile(
            desk.path(),
            store::parseServerUri(u"postgresql://masa:masa-parola@127.0.0.1:%1/%2"_s.arg(
                QString::number(g_server->port()), f.database)));
        store::setProgramFolder(desk.path());
        QCOMPARE(search(), expected);
        QCOMPARE(search(), expected);
        store::setProgramFolder(f.path());
    }

    // Two desks adding at once: every record arrives, each with its own key.
    void twoWritersLoseNothing()
    {
        ServerFolder f(u"masalar"_s);
        QCOMPARE(f.setup.status, 0);
        constexpr int kEach = 150;
        QList<QProcess*> children;
        for (const QString& tag : {u"BİR"_s, u"İKİ"_s}) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {u"--writer"_s, f.path(), tag, QString::number(kEach)});
            children << p;
        }
        for (QProcess* p : children) {
            QVERIFY(p->waitForFinished(300000));
            QCOMPARE(p->exitCode(), 0);
            delete p;
        }
        const QList<QStringList> all =
            rows(Sql::CompanyList, {u"firma_adi"_s, u"kodu"_s}, {u"MASA"_s});
        QCOMPARE(all.size(), 2 * kEach);
        QSet<QString> names, keys;
        for (const QStringList& r : all) {
            names.insert(r[0]);
            keys.insert(r[1]);
        }
        QCOMPARE(names.size(), 2 * kEach);
        QCOMPARE(keys.size(), 2 * kEach);
        QVERIFY(names.contains(u"BİR 0"_s) && names.contains(u"İKİ %1"_s.arg(kEach - 1)));
        QCOMPARE(server_->sql(u"select count(*) from gruplar"_s, f.database),
                 QStringList{QString::number(2 * kEach)});
    }

    // The move of a folder's files to its server: everything once, keys
    // kept, new keys after them; a second move is refused and changes nothing.
    void moveFromFiles()
    {
        ProgramFolder files;
        QVERIFY(files.ok());
        store::execute(Sql::CompanyCategoryAdd, {u"GIDA"_s});
        store::execute(Sql::PersonCategoryAdd, {u"AİLE"_s});
        for (int i = 0; i < 5; ++i)
            store::execute(Sql::CompanyInsert, record(u"GIDA"_s, u"FİRMA %1"_s.arg(i)));
        store::execute(Sql::CompanyDelete, {u"2"_s, u"0"_s});
        store::execute(Sql::PersonInsert, record(u"AİLE"_s, u"O'NEİL\nİKİNCİ SATIR"_s));
        store::writePassword(u"1234"_s);
        store::execute(Sql::MailGroupAdd, {u"GIDA"_s});
        store::execute(Sql::MailAddressAdd, {u"GIDA"_s, u"x@y.z"_s});
        store::execute(Sql::MailSettingsAdd, {u"smtp"_s, u"kullanıcı"_s, u"şifre"_s, u"AD"_s});
        const QList<QStringList> before =
            rows(Sql::CompanyList, {u"kodu"_s, u"firma_adi"_s, u"acikadres"_s}, {}, true);

        QVERIFY(server_->sqlOk(u"create database tasima"_s, u"postgres"_s));
        QCOMPARE(kur({u"--sunucu"_s, server_->uri(u"tasima"_s), files.path()}).status, 0);
        const Run moved = kur({u"--sunucuya-tasi"_s, files.path()});
        QCOMPARE(moved.status, 0);
        QVERIFY2(moved.out.contains(u"4 firma, 1 kişi"_s), qPrintable(moved.out));

        // The folder now reads the server.
        QCOMPARE(rows(Sql::CompanyList, {u"kodu"_s, u"firma_adi"_s, u"acikadres"_s}, {}, true),
                 before);
        QCOMPARE(column(Sql::PersonList, u"firma_adi"_s, {}, true),
                 QStringList{u"O'NEİL\nİKİNCİ SATIR"_s});
        QCOMPARE(store::readPassword(), u"1234"_s);
        QCOMPARE(column(Sql::MailSettingsList, u"infMailSifre"_s), QStringList{u"şifre"_s});
        QCOMPARE(server_->sql(u"select grupadi || '/' || mail from mailler"_s, u"tasima"_s),
                 QStringList{u"GIDA/x@y.z"_s});
        store::execute(Sql::CompanyInsert, record(u"GIDA"_s, u"YENİ"_s));
        QCOMPARE(column(Sql::CompanyList, u"kodu"_s, {u"GIDA"_s}).last(), u"6"_s);

        const Run second = kur({u"--sunucuya-tasi"_s, files.path()});
        QCOMPARE(second.status, 1);
        QVERIFY2(second.err.contains(u"zaten kayıt var"_s), qPrintable(second.err));
        QCOMPARE(column(Sql::CompanyList, u"kodu"_s, {}, true).size(), 5);
    }

    // The server stops during a session: the screens say "SUNUCUYA
    // BAĞLANILAMADI." with the cause, nobody gets in, nothing crashes, and
    // the next operation after the server's return works.
    void serverGoneAndBack()
    {
        ServerFolder f(u"kesinti"_s);
        QCOMPARE(f.setup.status, 0);
        ScriptedSeam seam;
        {
            // A connection open while the server stops: its next statement
            // reports the break.
            store::Connection open(store::Db::Firmalar);
            QVERIFY(server_->stop());
            try {
                open.execute(store::statementText(Sql::CompanyCategoryAdd), {u"X"_s});
                QFAIL("wrote to a stopped server");
            } catch (const store::StoreError& e) {
                QVERIFY(e.isServerUnreachable());
                QVERIFY2(e.message().contains(u"koptu"_s), qPrintable(e.message()));
            }
        }

        QVERIFY_THROWS_EXCEPTION(store::StoreError,
                                 store::execute(Sql::CompanyCategoryAdd, {u"X"_s}));
        try {
            store::readPassword();
            QFAIL("read a password from a stopped server");
        } catch (const store::StoreError& e) {
            QVERIFY(e.isServerUnreachable());
            QVERIFY2(e.message().contains(u"ulaşılamıyor"_s), qPrintable(e.message()));
        }

        {
            shell::SignInScreen signIn;
            signIn.show();
            QCOMPARE(seam.messages.size(), 1);
            QVERIFY2(seam.lastText().startsWith(u"SUNUCUYA BAĞLANILAMADI.\n"_s),
                     qPrintable(seam.lastText()));
            auto* box = signIn.findChild<QLineEdit*>(u"xpText1"_s);
            box->setText(u"750913"_s);
            QTest::mouseClick(signIn.findChild<QPushButton*>(u"Button1"_s), Qt::LeftButton);
            QCOMPARE(seam.messages.size(), 2);
            QVERIFY(seam.lastText().startsWith(u"SUNUCUYA BAĞLANILAMADI.\n"_s));
            QVERIFY(signIn.splash() == nullptr);

            QVERIFY(server_->start());
            QTest::mouseClick(signIn.findChild<QPushButton*>(u"Button1"_s), Qt::LeftButton);
            QCOMPARE(seam.messages.size(), 2);
            QVERIFY(signIn.splash() != nullptr);
        }

        // The password screen on a stopped server: no success message.
        QVERIFY(server_->stop());
        seam.clear();
        {
            shell::PasswordScreen screen;
            screen.findChild<QLineEdit*>(u"xpText1"_s)->setText(u"55"_s);
            screen.findChild<QLineEdit*>(u"xpText2"_s)->setText(u"55"_s);
            QTest::mouseClick(screen.findChild<QPushButton*>(u"Button1"_s), Qt::LeftButton);
            QCOMPARE(seam.messages.size(), 1);
            QVERIFY(seam.lastText().startsWith(u"SUNUCUYA BAĞLANILAMADI.\n"_s));
            QCOMPARE(seam.messages.last().title, u"HATA"_s);
        }
        QVERIFY(server_->start());
        QCOMPARE(store::readPassword(), u"750913"_s);
        QCOMPARE(store::execute(Sql::CompanyCategoryAdd, {u"GERİ GELDİ"_s}), 1);

        // The person list: searched, then the server stops, then returns.
        store::execute(Sql::PersonCategoryAdd, {u"AİLE"_s});
        store::execute(Sql::PersonInsert, record(u"AİLE"_s, u"AYŞE"_s));
        seam.clear();
        screens::ListScreen list(screens::person());
        list.show();
        list.DetayliAra();
        QCOMPARE(list.countLabel()->text(), u"Bulunan Kişi Sayısı: 1"_s);
        QVERIFY(server_->stop());
        list.DetayliAra();
        QCOMPARE(seam.messages.size(), 1);
        QVERIFY2(seam.lastText().startsWith(u"SUNUCUYA BAĞLANILAMADI.\n"_s),
                 qPrintable(seam.lastText()));
        QCOMPARE(seam.messages.last().title, u"HATA"_s);
        QVERIFY(list.isVisible());
        QVERIFY(server_->start());
        list.DetayliAra();
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(list.countLabel()->text(), u"Bulunan Kişi Sayısı: 1"_s);
    }

    // A desk whose connection file cannot be read never falls back to its
    // files and never lets anyone in.
    void unreadableConnectionFile()
    {
        ProgramFolder files;
        QVERIFY(files.ok());
        QFile f(store::serverFilePath(files.path()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("bozuk satır\n");
        f.close();
        try {
            store::readPassword();
            QFAIL("the files were read");
        } catch (const store::StoreError& e) {
            QVERIFY(e.isServerUnreachable());
            QVERIFY2(e.message().contains(u"Bağlantı dosyası"_s), qPrintable(e.message()));
        }
    }

    // The dump of the server's tables and its load: every table back as it
    // was, keys included, new keys after them.
    void dumpAndLoad()
    {
        ServerFolder f(u"dokum"_s);
        QCOMPARE(f.setup.status, 0);
        store::execute(Sql::CompanyCategoryAdd, {u"ÇAY"_s});
        QStringList odd = record(u"ÇAY"_s, u"TAB\tVE\\TERS\nSATIR"_s);
        store::execute(Sql::CompanyInsert, odd);
        store::execute(Sql::CompanyInsert, record(u"ÇAY"_s, u"İKİNCİ"_s));
        store::execute(Sql::MailSettingsAdd, {u"s"_s, u"k"_s, u"p"_s, u"y"_s});
        store::writePassword(u"777"_s);
        const auto snapshot = [] {
            return rows(Sql::CompanyList, {u"kodu"_s, u"firma_adi"_s, u"acikadres"_s}, {}, true);
        };
        const QList<QStringList> before = snapshot();
        const QString dump = f.dir.filePath(QString::fromLatin1(store::kServerDumpFileName));
        store::writeServerDump(f.path(), dump);

        store::execute(Sql::CompanyDelete, {before[0][0], u"0"_s});
        store::execute(Sql::CompanyInsert, record(u"ÇAY"_s, u"SONRADAN"_s));
        store::writePassword(u"1"_s);
        store::loadServerDump(f.path(), dump);
        QCOMPARE(snapshot(), before);
        QCOMPARE(store::readPassword(), u"777"_s);
        QCOMPARE(column(Sql::MailSettingsList, u"infMailSunucu"_s), QStringList{u"s"_s});
        // The key the record added after the dump had (3) is not given again.
        store::execute(Sql::CompanyInsert, record(u"ÇAY"_s, u"YENİ"_s));
        QCOMPARE(column(Sql::CompanyList, u"kodu"_s, {u"ÇAY"_s}).last(), u"4"_s);

        // A damaged dump changes nothing.
        QFile d(dump);
        QVERIFY(d.open(QIODevice::ReadWrite));
        d.resize(d.size() - 5);
        d.close();
        QVERIFY_THROWS_EXCEPTION(store::StoreError, store::loadServerDump(f.path(), dump));
        QCOMPARE(column(Sql::CompanyList, u"kodu"_s, {u"ÇAY"_s}).size(), 3);
    }

    // A server's refusal reaches the user in Turkish, chosen by the
    // server's SQLSTATE: a user without the right, a lock another desk
    // holds beyond the lock timeout, a value the tables' rules refuse. The
    // server's own text is kept for a state the store does not know.
    void serverFailuresInTurkish()
    {
        using store::FailureCause;
        ServerFolder f(u"hatalar"_s);
        QCOMPARE(f.setup.status, 0);
        const auto causeOf = [](const std::function<void()>& run) {
            try {
                run();
            } catch (const store::StoreError& e) {
                return std::pair(e.cause(), store::causeText(e.cause(), e.message()));
            }
            return std::pair(FailureCause(-1), QString());
        };
        const auto pointAt = [&](const QString& uri) {
            store::writeServerFile(f.path(), store::parseServerUri(uri));
        };

        // No right: a user that may sign in but read no table.
        QVERIFY(server_->sqlOk(u"create role okur login password 'okur-Parola1'"_s, u"hatalar"_s));
        pointAt(u"postgresql://okur:okur-Parola1@127.0.0.1:%1/hatalar"_s.arg(server_->port()));
        const auto noRight = causeOf([] { store::readPassword(); });
        QCOMPARE(noRight.first, FailureCause::NoRight);
        QCOMPARE(noRight.second, u"SUNUCUDA BU İŞLEM İÇİN YETKİNİZ YOK."_s);

        // Lock timeout: another desk holds the table; this desk waits no
        // longer than its lock timeout allows.
        pointAt(server_->uri(u"hatalar"_s) + u"?options=-c%20lock_timeout%3D1"_s);
        {
            store::Connection holder(store::Db::Firmalar);
            holder.execute(u"begin"_s);
            holder.execute(u"lock table kategori in access exclusive mode"_s);
            const auto locked =
                causeOf([] { store::execute(Sql::CompanyCategoryAdd, {u"KİLİTLİ"_s}); });
            QCOMPARE(locked.first, FailureCause::LockTimeout);
            QVERIFY2(locked.second.startsWith(u"KAYITLAR ŞU AN BAŞKA BİR KULLANICI"_s),
                     qPrintable(locked.second));
            holder.execute(u"rollback"_s);
        }

        // A rule of the tables: the key given twice. A batch keeps the cause.
        store::execute(Sql::CompanyCategoryAdd, {u"BİR"_s});
        const QString key = column(Sql::CompanyCategories, u"kodu"_s).first();
        QCOMPARE(causeOf([&] {
                     store::Connection(store::Db::Firmalar)
                         .execute(u"insert into KATEGORI(kodu, kategori) values(?, 'İKİ')"_s,
                                  {key});
                 }).first,
                 FailureCause::Duplicate);
        QCOMPARE(causeOf([] {
                     store::Batch b(store::Db::Firmalar);
                     b.execute(Sql::CompanyCategoryAdd, {u"ÜÇ"_s});
                     b.execute(Sql::MailSettingsDelete, {u"sayı değil"_s});
                 }).first,
                 FailureCause::InvalidValue);

        // A state the store does not know: the server's own text.
        const auto unknown = causeOf(
            [] { store::Connection(store::Db::Firmalar).execute(u"select * from yok yok yok"_s); });
        QCOMPARE(unknown.first, FailureCause::Unknown);
        QVERIFY(!unknown.second.isEmpty());
    }

    // The SQLSTATEs by their classes, as the server's documentation gives
    // them.
    void serverStates()
    {
        using store::FailureCause;
        const QList<std::pair<const char*, FailureCause>> states{
            {"42501", FailureCause::NoRight},
            {"55P03", FailureCause::LockTimeout},
            {"57014", FailureCause::StatementTimeout},
            {"23505", FailureCause::Duplicate},
            {"23502", FailureCause::Constraint},
            {"23503", FailureCause::Constraint},
            {"08006", FailureCause::ConnectionLost},
            {"57P01", FailureCause::ConnectionLost},
            {"53100", FailureCause::ServerDiskFull},
            {"53300", FailureCause::TooManyConnections},
            {"40001", FailureCause::Conflict},
            {"40P01", FailureCause::Conflict},
            {"25006", FailureCause::ServerReadOnly},
            {"22P02", FailureCause::InvalidValue},
            {"42601", FailureCause::Unknown},
            {"XX000", FailureCause::Unknown},
            {"", FailureCause::Unknown},
        };
        for (const auto& [state, cause] : states)
            QCOMPARE(store::causeOfServerState(QByteArrayView(state)), cause);
        const QLocale turkish(QLocale::Turkish);
        QSet<QString> seen;
        for (const auto& [state, cause] : states) {
            if (cause == FailureCause::Unknown)
                continue;
            const QString t = store::causeText(cause, u"server text"_s);
            QCOMPARE(turkish.toUpper(t), t);
            QVERIFY(t.endsWith(u'.') || t.endsWith(u')'));
            seen.insert(t);
        }
        QCOMPARE(seen.size(), 11);
    }

    void cleanupTestCase()
    {
        g_server = nullptr;
        server_.reset();
    }
};

int main(int argc, char** argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "--writer") {
        QCoreApplication app(argc, argv);
        return writerMain(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QString::fromLocal8Bit(argv[4]).toInt());
    }
    QApplication app(argc, argv);
    TestServerStore t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_serverstore.moc"
