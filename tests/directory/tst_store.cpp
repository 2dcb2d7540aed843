// The directory store on real database files made by the set-up tool's code.
#include "ProgramFolder.h"
#include "store/Cursor.h"
#include "store/DatabaseCheck.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <thread>

#include "StoreRows.h"

using namespace Qt::StringLiterals;
using store::Sql;

namespace {

using fixtures::record;
using fixtures::rows;

QStringList column(Sql id, const QString& name, const QStringList& params = {},
                   bool allCategories = false)
{
    QStringList out;
    for (const QStringList& r : rows(id, {name}, params, allCategories))
        out << r.first();
    return out;
}

int countRows(store::Db db, const QString& table)
{
    store::Connection c(db);
    store::RecordSet rs(c, u"select count(*) as n from "_s + table);
    return rs.field("n").toInt();
}

// Child mode: writes and reads `count` times through the store, as a second
// directory program would, and exits non-zero on the first failure.
int writerMain(const QString& folder, int count)
{
    store::setProgramFolder(folder);
    try {
        for (int i = 0; i < count; ++i) {
            store::execute(Sql::CompanyInsert, record(u"YAZAR"_s, u"ÇOCUK %1"_s.arg(i)));
            store::execute(Sql::MailGroupAdd, {u"GRUP %1"_s.arg(i)});
            column(Sql::CompanyList, u"firma_adi"_s, {u"YAZAR"_s});
        }
    } catch (const store::StoreError& e) {
        fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

}  // namespace

class TestStore : public QObject {
    Q_OBJECT
private slots:
    // Every statement of the catalogue runs against fresh files and does
    // what its screen relies on.
    void catalogue()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());

        store::execute(Sql::CompanyCategoryAdd, {u"ZEYTİN"_s});
        store::execute(Sql::CompanyCategoryAdd, {u"ÇİÇEK"_s});
        store::execute(Sql::CompanyCategoryAdd, {u"CAM"_s});
        store::execute(Sql::PersonCategoryAdd, {u"İŞ"_s});
        store::execute(Sql::PersonCategoryAdd, {u"AİLE"_s});
        QCOMPARE(column(Sql::CompanyCategoriesSorted, u"kategori"_s),
                 QStringList({u"CAM"_s, u"ÇİÇEK"_s, u"ZEYTİN"_s}));
        QCOMPARE(column(Sql::PersonCategoriesSorted, u"kategori"_s),
                 QStringList({u"AİLE"_s, u"İŞ"_s}));
        QCOMPARE(column(Sql::CompanyCategories, u"kategori"_s),
                 QStringList({u"ZEYTİN"_s, u"ÇİÇEK"_s, u"CAM"_s}));
        QCOMPARE(column(Sql::PersonCategories, u"kategori"_s), QStringList({u"İŞ"_s, u"AİLE"_s}));
        const auto catRows = rows(Sql::CompanyCategoryScreen, {u"kodu"_s, u"kategori"_s});
        QCOMPARE(catRows.size(), 3);
        QCOMPARE(catRows[0], QStringList({u"3"_s, u"CAM"_s}));
        QCOMPARE(column(Sql::PersonCategoryScreen, u"kategori"_s),
                 QStringList({u"AİLE"_s, u"İŞ"_s}));

        store::execute(Sql::CompanyInsert, record(u"CAM"_s, u"A"_s));
        store::execute(Sql::CompanyInsert, record(u"ÇİÇEK"_s, u"B"_s));
        store::execute(Sql::PersonInsert, record(u"İŞ"_s, u"K"_s));
        // "TÜMÜ": every row, in category order; a category: exactly its rows.
        QCOMPARE(column(Sql::CompanyList, u"firma_adi"_s, {}, true), QStringList({u"A"_s, u"B"_s}));
        QCOMPARE(column(Sql::CompanyList, u"firma_adi"_s, {u"ÇİÇEK"_s}), QStringList({u"B"_s}));
        QCOMPARE(column(Sql::CompanyList, u"firma_adi"_s, {u"ÇIÇEK"_s}), QStringList());
        QCOMPARE(column(Sql::PersonList, u"firma_adi"_s, {}, true), QStringList({u"K"_s}));
        QCOMPARE(column(Sql::PersonList, u"firma_adi"_s, {u"AİLE"_s}), QStringList());

        // All 17 columns and the key come back by name.
        const QStringList names = {
            u"kategori"_s, u"firma_adi"_s, u"ilgili1"_s, u"cep1"_s,  u"is1"_s,      u"is2"_s,
            u"ilgili2"_s,  u"cep2"_s,      u"faks1"_s,   u"faks2"_s, u"ulke"_s,     u"sehir"_s,
            u"ilce"_s,     u"postakodu"_s, u"email"_s,   u"web"_s,   u"acikadres"_s};
        const auto full = rows(Sql::PersonList, names + QStringList{u"kodu"_s}, {u"İŞ"_s});
        QCOMPARE(full.size(), 1);
        QCOMPARE(full[0], record(u"İŞ"_s, u"K"_s) + QStringList{u"1"_s});

        // Update and delete by key and change counter, given as text; a
        // counter other than the record's changes nothing.
        QStringList changed = record(u"CAM"_s, u"A2"_s);
        QCOMPARE(store::execute(Sql::CompanyUpdate, changed + QStringList{u"1"_s, u"1"_s}), 0);
        QCOMPARE(store::execute(Sql::CompanyUpdate, changed + QStringList{u"1"_s, u"0"_s}), 1);
        QCOMPARE(store::execute(Sql::CompanyUpdate, changed + QStringList{u"1"_s, u"0"_s}), 0);
        QCOMPARE(store::execute(Sql::PersonUpdate,
                                record(u"AİLE"_s, u"K2"_s) + QStringList{u"1"_s, u"0"_s}),
                 1);
        QCOMPARE(column(Sql::CompanyList, u"firma_adi"_s, {}, true),
                 QStringList({u"A2"_s, u"B"_s}));
        QCOMPARE(column(Sql::PersonList, u"firma_adi"_s, {u"AİLE"_s}), QStringList({u"K2"_s}));
        QCOMPARE(store::execute(Sql::CompanyDelete, {u"1"_s, u"0"_s}), 0);  // saved since
        QCOMPARE(store::execute(Sql::CompanyDelete, {u"2"_s, u"0"_s}), 1);
        QCOMPARE(column(Sql::CompanyList, u"firma_adi"_s, {}, true), QStringList({u"A2"_s}));
        QCOMPARE(store::execute(Sql::CompanyDelete, {u"2"_s, u"0"_s}), 0);  // gone
        QCOMPARE(store::execute(Sql::PersonDelete, {u"1"_s, u"1"_s}), 1);
        QCOMPARE(countRows(store::Db::Firmalar, u"KISILER"_s), 0);
        QCOMPARE(store::execute(Sql::CompanyCategoryDelete, {u"2"_s}), 1);
        QCOMPARE(column(Sql::CompanyCategories, u"kategori"_s),
                 QStringList({u"ZEYTİN"_s, u"CAM"_s}));
        QCOMPARE(store::execute(Sql::PersonCategoryDelete, {u"1"_s}), 1);
        QCOMPARE(column(Sql::PersonCategories, u"kategori"_s), QStringList({u"AİLE"_s}));

        // The password store: one row, 750913 at first.
        QCOMPARE(column(Sql::PasswordRead, u"parola"_s), QStringList({u"750913"_s}));
        QCOMPARE(store::execute(Sql::PasswordUpdate, {u"42"_s}), 1);
        QCOMPARE(store::execute(Sql::PasswordUpdate, {u"43"_s}), 1);
        QCOMPARE(column(Sql::PasswordRead, u"parola"_s), QStringList({u"43"_s}));

        store::execute(Sql::MailGroupAdd, {u"CAM"_s});
        store::execute(Sql::MailAddressAdd, {u"CAM"_s, u"bilgi@cam.com.tr"_s});
        QCOMPARE(countRows(store::Db::Meltrabulten, u"gruplar"_s), 1);
        QCOMPARE(countRows(store::Db::Meltrabulten, u"mailler"_s), 1);

        // Mail settings: listed by user name in the Turkish alphabet, deleted
        // by cdbl(id).
        for (const QString& user : {u"zeynep"_s, u"çağrı"_s, u"ilk"_s, u"ıhlamur"_s, u"cem"_s})
            store::execute(Sql::MailSettingsAdd, {u"smtp"_s, user, u"gizli"_s, u"ad"_s});
        QCOMPARE(column(Sql::MailSettingsList, u"infMailKullaniciAdi"_s),
                 QStringList({u"cem"_s, u"çağrı"_s, u"ıhlamur"_s, u"ilk"_s, u"zeynep"_s}));
        QCOMPARE(store::execute(Sql::MailSettingsDelete, {u"3"_s}), 1);
        QCOMPARE(column(Sql::MailSettingsList, u"id"_s),
                 QStringList({u"5"_s, u"2"_s, u"4"_s, u"1"_s}));
        QCOMPARE(store::execute(Sql::MailSettingsDelete, {u"3"_s}), 0);
    }

    // The Turkish alphabet orders the sorted lists: A B C Ç D E F G Ğ H I İ
    // J K L M N O Ö P R S Ş T U Ü V Y Z.
    void turkishOrder()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        const QStringList sorted = {u"A"_s, u"B"_s, u"C"_s,    u"Ç"_s, u"D"_s,     u"G"_s, u"Ğ"_s,
                                    u"H"_s, u"I"_s, u"IŞIK"_s, u"İ"_s, u"İZMİR"_s, u"J"_s, u"O"_s,
                                    u"Ö"_s, u"S"_s, u"Ş"_s,    u"U"_s, u"Ü"_s,     u"Z"_s};
        for (qsizetype i = sorted.size() - 1; i >= 0; i -= 2)
            store::execute(Sql::PersonCategoryAdd, {sorted[i]});
        for (qsizetype i = sorted.size() - 2; i >= 0; i -= 2)
            store::execute(Sql::PersonCategoryAdd, {sorted[i]});
        QCOMPARE(column(Sql::PersonCategoriesSorted, u"kategori"_s), sorted);
        QCOMPARE(column(Sql::PersonCategoryScreen, u"kategori"_s), sorted);
    }

    // Values holding quotes, backslashes and line breaks are stored as they
    // are, through every kind of statement that writes text.
    void valuesRoundTrip()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        const QStringList awkward = {u"O'NEİL"_s,     u"\"TIRNAK\""_s,
                                     u"C:\\YOL\\"_s,  u"SATIR 1\r\nSATIR 2\nSATIR 3"_s,
                                     u"  BOŞLUK  "_s, u"'); drop table KAYITLAR; --"_s,
                                     QString()};
        for (const QString& v : awkward) {
            QStringList rec = record(v, v);
            rec[16] = v;
            store::execute(Sql::CompanyInsert, rec);
            store::execute(Sql::CompanyCategoryAdd, {v});
            store::execute(Sql::MailSettingsAdd, {v, v, v, v});
            store::execute(Sql::PasswordUpdate, {v});
            QCOMPARE(column(Sql::PasswordRead, u"parola"_s), QStringList({v}));
            QCOMPARE(column(Sql::CompanyList, u"acikadres"_s, {v}), QStringList({v}));
            QVERIFY(column(Sql::CompanyCategories, u"kategori"_s).contains(v));
            QVERIFY(column(Sql::MailSettingsList, u"infMailSifre"_s).contains(v));
        }
        QCOMPARE(countRows(store::Db::Firmalar, u"KAYITLAR"_s), awkward.size());
        QCOMPARE(countRows(store::Db::Parola, u"parola"_s), 1);
    }

    // Failures come back as StoreError, never as a crash or silent success,
    // and the store never creates a missing file.
    void failures()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        const QString folder = pf.path();
        const auto fails = [](const QString& connection) {
            try {
                store::Connection c(connection);
                store::RecordSet rs(c, u"select count(*) from sqlite_master"_s);
            } catch (const store::StoreError& e) {
                return !e.message().isEmpty();
            }
            return false;
        };
        const QString head = u"Driver={Microsoft Access Driver (*.mdb)}; DBQ="_s + folder;
        QVERIFY(!fails(store::connectionString(store::Db::Firmalar)));
        QVERIFY(!fails(store::connectionString(store::Db::Parola)));
        QVERIFY(!fails(store::connectionString(store::Db::Meltrabulten)));
        QVERIFY(fails(head + u"/firmalar.mdb;password='1234'"_s));
        QVERIFY(fails(head + u"/firmalar.mdb"_s));
        QVERIFY(fails(head + u"/parola.mdb;password='47102658390'"_s));
        QVERIFY(fails(head + u"/meltrabulten.mdb;password='4710265839'"_s));
        QVERIFY(fails(head + u"/yok.mdb;password='4710265839'"_s));
        QVERIFY(!QFile::exists(pf.file(u"yok.mdb"_s)));

        // A rejected statement, a missing file behind a catalogue statement.
        QVERIFY_THROWS_EXCEPTION(
            store::StoreError,
            store::Connection(store::Db::Firmalar).execute(u"select * from YOK"_s));
        QVERIFY_THROWS_EXCEPTION(store::StoreError, store::execute(Sql::CompanyDelete, {}));
        QVERIFY(QFile::remove(pf.file(u"parola.mdb"_s)));
        QVERIFY_THROWS_EXCEPTION(store::StoreError, column(Sql::PasswordRead, u"parola"_s));
        QVERIFY_THROWS_EXCEPTION(store::StoreError, store::execute(Sql::PasswordUpdate, {u"1"_s}));
        QVERIFY(!QFile::exists(pf.file(u"parola.mdb"_s)));

        // The set-up code refuses to overwrite and leaves the existing file.
        QFile f(pf.file(u"parola.mdb"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("eski");
        f.close();
        QVERIFY_THROWS_EXCEPTION(store::StoreError, store::createDatabaseFiles(folder));
        QFile g(pf.file(u"parola.mdb"_s));
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(g.readAll(), QByteArray("eski"));
    }

    // Each failure carries its cause, read from the engine's result, so that
    // the user is told in Turkish what happened; an unknown cause keeps the
    // engine's own text.
    void failureCauses()
    {
        using store::FailureCause;
        ProgramFolder pf;
        QVERIFY(pf.ok());
        const auto causeOf = [](const std::function<void()>& run) {
            try {
                run();
            } catch (const store::StoreError& e) {
                return e.cause();
            }
            return FailureCause(-1);
        };
        const QString head = u"DBQ="_s + pf.path();
        const auto read = [](const QString& connection) {
            return [connection] {
                store::Connection c(connection);
                store::RecordSet rs(c, u"select count(*) from sqlite_master"_s);
            };
        };
        QCOMPARE(causeOf(read(head + u"/yok.mdb;password='4710265839'"_s)),
                 FailureCause::FileMissing);
        QCOMPARE(causeOf(read(head + u"/firmalar.mdb;password='1234'"_s)),
                 FailureCause::NotADatabase);
        QCOMPARE(causeOf(read(head + u"/firmalar.mdb"_s)), FailureCause::NotADatabase);
        QFile garbage(pf.file(u"bozuk.mdb"_s));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(8192, 'x'));
        garbage.close();
        QCOMPARE(causeOf(read(head + u"/bozuk.mdb;password='4710265839'"_s)),
                 FailureCause::NotADatabase);
        QCOMPARE(causeOf(read(head + u"/bozuk.mdb"_s)), FailureCause::NotADatabase);
        QCOMPARE(
            causeOf([] { store::Connection(store::Db::Firmalar).execute(u"select * from YOK"_s); }),
            FailureCause::Unknown);

        // Locked by another connection, with no time to wait.
        store::Connection holder(store::Db::Firmalar);
        holder.execute(u"begin immediate"_s);
        QCOMPARE(causeOf([] {
                     store::Connection c(store::Db::Firmalar);
                     c.execute(u"pragma busy_timeout = 0"_s);
                     c.execute(u"insert into KATEGORI(kategori) values('A')"_s);
                 }),
                 FailureCause::Busy);
        holder.execute(u"rollback"_s);
        // No room left: the file may not grow.
        QCOMPARE(causeOf([] {
                     store::Connection c(store::Db::Firmalar);
                     c.execute(u"pragma max_page_count = 1"_s);
                     c.execute(u"insert into KATEGORI(kategori) values(?)"_s,
                               {QString(20000, u'A')});
                 }),
                 FailureCause::DiskFull);
        // Not writable.
        QCOMPARE(causeOf([] {
                     store::Connection c(store::Db::Firmalar);
                     c.execute(u"pragma query_only = 1"_s);
                     c.execute(u"insert into KATEGORI(kategori) values('A')"_s);
                 }),
                 FailureCause::ReadOnly);
    }

    // The cause's line: Turkish capitals for every cause the user can be told
    // about, the engine's text as it is for the others; extended result codes
    // count as their primary code.
    void causeTexts()
    {
        using store::FailureCause;
        const QLocale turkish(QLocale::Turkish);
        const QString engine = u"disk I/O error"_s;
        QSet<QString> seen;
        for (const FailureCause c :
             {FailureCause::FileMissing, FailureCause::NotADatabase, FailureCause::Busy,
              FailureCause::DiskFull, FailureCause::ReadOnly, FailureCause::NoAccess,
              FailureCause::Corrupt}) {
            const QString t = store::causeText(c, engine);
            QVERIFY(!t.isEmpty());
            QCOMPARE(turkish.toUpper(t), t);
            QVERIFY(t.endsWith(u'.') || t.endsWith(u')'));
            QVERIFY(!seen.contains(t));
            seen.insert(t);
        }
        QCOMPARE(store::causeText(FailureCause::Unknown, engine), engine);

        // The engine's result codes by number, as its documentation gives
        // them (the engine's header belongs to the store alone).
        const QList<std::pair<int, FailureCause>> codes{
            {26, FailureCause::NotADatabase},  // SQLITE_NOTADB
            {5, FailureCause::Busy},           // SQLITE_BUSY
            {517, FailureCause::Busy},         // SQLITE_BUSY_SNAPSHOT
            {6, FailureCause::Busy},           // SQLITE_LOCKED
            {262, FailureCause::Busy},         // SQLITE_LOCKED_SHAREDCACHE
            {13, FailureCause::DiskFull},      // SQLITE_FULL
            {8, FailureCause::ReadOnly},       // SQLITE_READONLY
            {1032, FailureCause::ReadOnly},    // SQLITE_READONLY_DBMOVED
            {14, FailureCause::NoAccess},      // SQLITE_CANTOPEN
            {526, FailureCause::NoAccess},     // SQLITE_CANTOPEN_ISDIR
            {3, FailureCause::NoAccess},       // SQLITE_PERM
            {11, FailureCause::Corrupt},       // SQLITE_CORRUPT
            {1, FailureCause::Unknown},        // SQLITE_ERROR
            {266, FailureCause::Unknown},      // SQLITE_IOERR_READ
            {19, FailureCause::Unknown},       // SQLITE_CONSTRAINT
        };
        for (const auto& [code, cause] : codes)
            QCOMPARE(store::causeOfSqliteResult(code), cause);
    }

    // The database check compares each file's tables with the directory's:
    // a sound file that lost a table or a column is reported damaged, named
    // by the table.
    void checkComparesTables()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        const auto verdicts = [&] {
            QStringList lines;
            for (const store::DatabaseVerdict& v : store::checkDatabases(pf.path()))
                lines << store::verdictLine(v);
            return lines;
        };
        QCOMPARE(verdicts(), (QStringList{u"firmalar.mdb: SAĞLAM"_s, u"parola.mdb: SAĞLAM"_s,
                                          u"meltrabulten.mdb: SAĞLAM"_s}));
        store::Connection(store::Db::Meltrabulten).execute(u"drop table mailler"_s);
        store::Connection(store::Db::Firmalar).execute(u"drop table KISILER"_s);
        store::Connection(store::Db::Firmalar)
            .execute(u"create table KISILER (kodu integer primary key, kategori text)"_s);
        const QStringList lines = verdicts();
        QVERIFY2(lines[0].startsWith(u"firmalar.mdb: BOZUK (KISILER tablosunun sütunları"_s),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], u"parola.mdb: SAĞLAM"_s);
        QCOMPARE(lines[2], u"meltrabulten.mdb: BOZUK (mailler tablosu yok)"_s);
    }

    // A database file replaced while the program runs (as a restore does)
    // opens with the same key and shows the new file's rows.
    void replacedFile()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        store::execute(Sql::CompanyCategoryAdd, {u"ESKİ"_s});
        QTemporaryDir other;
        store::createDatabaseFiles(other.path());
        store::setProgramFolder(other.path());
        store::execute(Sql::CompanyCategoryAdd, {u"YENİ"_s});
        store::setProgramFolder(pf.path());
        QVERIFY(QFile::remove(pf.file(u"firmalar.mdb"_s)));
        QVERIFY(QFile::copy(other.filePath(u"firmalar.mdb"_s), pf.file(u"firmalar.mdb"_s)));
        QCOMPARE(column(Sql::CompanyCategories, u"kategori"_s), QStringList({u"YENİ"_s}));
    }

    // A finished record set stays finished; stepping on does not restart it.
    void recordSetEnd()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        store::Connection c(store::Db::Parola);
        store::RecordSet rs(c, store::statementText(Sql::PasswordRead));
        QVERIFY(!rs.eof());
        rs.moveNext();
        QVERIFY(rs.eof());
        rs.moveNext();
        QVERIFY(rs.eof());
    }

    // The cursor: cells as UTF-8 views in the order asked for, NULL apart
    // from the empty text, whole-number parameters, the rows read on a
    // thread other than the one that made it, and failures as StoreError.
    void cursor()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        {
            store::Cursor range(Sql::CompanyKeyRange);
            range.selectFirstColumns(2);
            QVERIFY(range.next());
            QVERIFY(!range.cells()[0].data() && !range.cells()[1].data());
            QVERIFY(!range.next());
        }
        for (int i = 1; i <= 5; ++i) {
            QStringList r = record(u"ÇAY"_s, u"FİRMA %1"_s.arg(i));
            r[2] = QString();  // stored as the empty text
            store::execute(Sql::CompanyInsert, r);
        }
        store::Cursor part(Sql::CompanyListPart, {qint64(2), qint64(4)});
        part.selectColumns({"kodu", "FIRMA_ADI", "ilgili1"});
        QCOMPARE(part.width(), 3);
        QStringList seen;
        std::thread([&] {
            while (part.next()) {
                const QByteArrayView* c = part.cells();
                QVERIFY(c[2].data() && c[2].isEmpty());
                seen << QString::fromUtf8(c[0]) + u" "_s + QString::fromUtf8(c[1]);
            }
        }).join();
        QCOMPARE(seen, QStringList({u"2 FİRMA 2"_s, u"3 FİRMA 3"_s, u"4 FİRMA 4"_s}));

        store::Cursor byCategory(Sql::CompanyList, {u"ÇAY"_s});
        QVERIFY_THROWS_EXCEPTION(store::StoreError, byCategory.selectColumns({"yok"}));
        QVERIFY_THROWS_EXCEPTION(store::StoreError, store::Cursor(Sql::CompanyList));
        QFile::remove(pf.file(u"firmalar.mdb"_s));
        QVERIFY_THROWS_EXCEPTION(store::StoreError, store::Cursor(Sql::CompanyKeyRange));
    }

    void connectionStrings_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << u"/opt/velmora"_s;
        QTest::newRow("semicolon and equals") << u"/tmp/a;b=c;d"_s;
        QTest::newRow("quote and blanks") << u"/tmp/O'Neil dir/ x"_s;
    }

    void connectionStrings()
    {
        QFETCH(QString, folder);
        using store::Db;
        const auto f = store::parseConnectionString(store::connectionString(Db::Firmalar, folder));
        QCOMPARE(f.file, folder + u"/firmalar.mdb"_s);
        QCOMPARE(f.key, u"4710265839"_s);
        const auto p = store::parseConnectionString(store::connectionString(Db::Parola, folder));
        QCOMPARE(p.file, folder + u"/parola.mdb"_s);
        QCOMPARE(p.key, u"4710265839"_s);
        const auto m =
            store::parseConnectionString(store::connectionString(Db::Meltrabulten, folder));
        QCOMPARE(m.file, folder + u"/meltrabulten.mdb"_s);
        QCOMPARE(m.key, QString());
    }

    // The encrypted files open in sqlcipher's own tool only with the key; the
    // mailing database opens without one.
    void encryptionOnDisk()
    {
        const QString tool = QStandardPaths::findExecutable(u"sqlcipher"_s);
        if (tool.isEmpty())
            QSKIP("sqlcipher command-line tool not installed");
        ProgramFolder pf;
        QVERIFY(pf.ok());
        const auto run = [&](const QString& file, const QString& script) {
            QProcess p;
            p.start(tool, {file});
            p.write(script.toUtf8());
            p.closeWriteChannel();
            p.waitForFinished(30000);
            return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        };
        const QString count = u"select count(*) from sqlite_master;\n"_s;
        const QString key = u"PRAGMA key='4710265839';\n"_s;
        for (const QString& name : {u"firmalar.mdb"_s, u"parola.mdb"_s})
            QVERIFY(
                run(pf.file(name), count).contains(u"file is encrypted or is not a database"_s));
        QVERIFY(run(pf.file(u"parola.mdb"_s), key + u"select parola from parola;\n"_s)
                    .trimmed()
                    .endsWith(u"750913"_s));
        // What the program writes, the tool reads with the password alone.
        store::execute(Sql::CompanyCategoryAdd, {u"ÇİÇEK"_s});
        store::execute(Sql::PasswordUpdate, {u"42"_s});
        QVERIFY(run(pf.file(u"firmalar.mdb"_s), key + u"select kategori from KATEGORI;\n"_s)
                    .trimmed()
                    .endsWith(u"ÇİÇEK"_s));
        QVERIFY(run(pf.file(u"parola.mdb"_s), key + u"select parola from parola;\n"_s)
                    .trimmed()
                    .endsWith(u"42"_s));
        QCOMPARE(
            run(pf.file(u"meltrabulten.mdb"_s), u"select count(*) from ayarlar;\n"_s).trimmed(),
            u"0"_s);
    }

    // A read in progress keeps its lock on the file while the same process
    // opens further connections to it (the list search reads on two): no
    // other process can write under it. Opening and closing a second
    // descriptor of the file would drop the lock for the whole process.
    void readLockSurvivesFurtherOpens()
    {
        const QString tool = QStandardPaths::findExecutable(u"sqlcipher"_s);
        if (tool.isEmpty())
            QSKIP("sqlcipher command-line tool not installed");
        ProgramFolder pf;
        QVERIFY(pf.ok());
        for (int i = 1; i <= 3; ++i)
            store::execute(Sql::CompanyInsert, record(u"ÇAY"_s, u"FİRMA %1"_s.arg(i)));
        const auto writeElsewhere = [&] {
            QProcess p;
            p.start(tool, {pf.file(u"firmalar.mdb"_s)});
            p.write("PRAGMA key='4710265839';\n.bail on\n"
                    "insert into KATEGORI (kategori) values ('BAŞKA');\n");
            p.closeWriteChannel();
            p.waitForFinished(30000);
            return p.exitCode() == 0 && p.readAllStandardError().isEmpty();
        };
        {
            store::Cursor reading(Sql::CompanyList, {u"ÇAY"_s});
            reading.selectColumns({"kodu"});
            QVERIFY(reading.next());  // the read has begun and holds its lock
            for (int i = 0; i < 3; ++i) {
                store::Connection another(store::Db::Firmalar);
                store::Cursor second(Sql::CompanyKeyRange);
            }
            QVERIFY2(!writeElsewhere(), "another process wrote under a running read");
            QVERIFY(reading.next());
        }
        QVERIFY(writeElsewhere());
    }

    // Two programs using the files at once: neither sees a lock as a failure.
    void concurrentProcesses()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        constexpr int kPerProcess = 15;
        QList<QProcess*> children;
        for (int i = 0; i < 2; ++i) {
            auto* p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"VELMORA_STORE_WRITER"_s, pf.path());
            env.insert(u"VELMORA_STORE_COUNT"_s, QString::number(kPerProcess));
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(p->waitForStarted());
            children << p;
        }
        QCOMPARE(writerMain(pf.path(), kPerProcess), 0);
        for (QProcess* p : children) {
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        }
        QCOMPARE(countRows(store::Db::Firmalar, u"KAYITLAR"_s), 3 * kPerProcess);
        QCOMPARE(countRows(store::Db::Meltrabulten, u"gruplar"_s), 3 * kPerProcess);
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("VELMORA_STORE_WRITER"))
        return writerMain(qEnvironmentVariable("VELMORA_STORE_WRITER"),
                          qEnvironmentVariableIntValue("VELMORA_STORE_COUNT"));
    QCoreApplication app(argc, argv);
    TestStore t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_store.moc"
