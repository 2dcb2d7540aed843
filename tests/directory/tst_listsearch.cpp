// The list search over the folded rows kept between searches: it finds what
// the search read from the store finds, and sees every change committed
// since, by this process or another one.
#include "ProgramFolder.h"
#include "SearchComparison.h"
#include "search/ListSearch.h"
#include "setup/SampleData.h"
#include "store/ChangeMarker.h"
#include "store/Store.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;
using store::Db;
using store::Kind;
using store::Sql;

namespace {

using fixtures::rowsOf;

QList<QStringList> cached(Kind kind, const std::optional<QString>& category, const QString& text)
{
    return rowsOf(search::searchRecords(kind, category, text, QFont()));
}

QList<QStringList> uncached(Kind kind, const std::optional<QString>& category, const QString& text)
{
    return rowsOf(search::searchRecordsUncached(kind, category, text, QFont()));
}

QStringList values(const QString& category, const QString& name)
{
    QStringList v(store::kValueCount, QString(u""_s));
    v[0] = category;
    v[1] = name;
    return v;
}

// The second process: one change to the companies of `folder`.
int changeMain(const QString& folder, const QString& change)
{
    store::setProgramFolder(folder);
    try {
        store::Connection c(Db::Firmalar);
        if (change == u"add"_s)
            c.execute(store::statementText(Sql::CompanyInsert), values(u"MASA"_s, u"ÖTEKİ"_s));
        else if (change == u"update"_s)
            c.execute(u"update KAYITLAR set firma_adi = 'ÖTEKİ' where kodu = 2"_s);
        else
            c.execute(u"delete from KAYITLAR where kodu = 2"_s);
    } catch (const store::StoreError& e) {
        fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

void changeInOtherProcess(const QString& folder, const QString& change)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {u"--degistir"_s, folder, change});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
}

}  // namespace

class TestListSearch : public QObject {
    Q_OBJECT
private slots:
    // Random searches, over all categories and one, agree row for row and
    // in order with the search read from the store, over sample records
    // and a few odd ones: an empty category, one with a blank at its end, every value empty,
    // categories and values in small letters, bytes that are no valid UTF-8.
    void agreesWithStoreSearch()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        setup::addSampleData(pf.path(), {600, 300}, 5);
        store::execute(Sql::CompanyInsert, values(u"gıda"_s, u"küçük harfli ılık işler"_s));
        store::execute(Sql::CompanyInsert, values(u""_s, u"KATEGORİSİZ"_s));
        store::execute(Sql::CompanyInsert, values(u"BOŞ"_s, u""_s));
        {
            store::Connection c(Db::Firmalar);
            c.execute(u"update KAYITLAR set kategori = kategori || ' ' where kodu = 3"_s);
            c.execute(u"update KAYITLAR set ilce = cast(x'41c328' as text) where kodu = 4"_s);
            c.execute(u"update KAYITLAR set sehir = cast(x'c0af69f09d849e' as text) "
                      "where kodu = 5"_s);
        }
        QRandomGenerator rng(24);
        for (const Kind kind : {Kind::Company, Kind::Person}) {
            fixtures::compareRandomSearches(kind, u"aAiIİıçÇşŞğĞöÖüÜ 0123-./ſ\uFFFD"_s, 500, rng);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A change committed after the rows were kept is there at the next
    // search, whoever committed it; without one, the mark stays.
    void changeSeenAtNextSearch_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("otherProcess");
        QTest::newRow("another process adds") << u"add"_s << true;
        QTest::newRow("another process changes a value") << u"update"_s << true;
        QTest::newRow("another process deletes") << u"delete"_s << true;
        QTest::newRow("this process adds") << u"add"_s << false;
        QTest::newRow("the file replaced") << u"replace"_s << false;
    }
    void changeSeenAtNextSearch()
    {
        QFETCH(QString, change);
        QFETCH(bool, otherProcess);
        ProgramFolder pf;
        QVERIFY(pf.ok());
        for (int i = 1; i <= 3; ++i)
            store::execute(Sql::CompanyInsert, values(u"MASA"_s, u"FİRMA %1"_s.arg(i)));
        const QString db = pf.file(u"firmalar.mdb"_s);
        if (change == u"replace"_s) {
            // Another file, with the same records but the second, is made
            // aside first.
            QVERIFY(QFile::copy(db, db + u".new"_s));
        }
        QCOMPARE(cached(Kind::Company, std::nullopt, u"firma"_s).size(), 3);
        const std::optional<QByteArray> mark = store::changeMarker(Db::Firmalar);
        QVERIFY(mark);
        // Reading changes nothing.
        QCOMPARE(cached(Kind::Company, u"MASA"_s, u"2"_s).size(), 1);
        QCOMPARE(store::changeMarker(Db::Firmalar), mark);

        if (change == u"replace"_s) {
            {
                QString other = store::connectionString(Db::Firmalar);
                other.replace(db, db + u".new"_s);
                store::Connection c(other);
                c.execute(u"update KAYITLAR set firma_adi = 'ÖTEKİ' where kodu = 2"_s);
            }
            QVERIFY(QFile::remove(db));
            QVERIFY(QFile::rename(db + u".new"_s, db));
        } else if (otherProcess) {
            // With the file's time put back, the engine's own count of
            // commits is what tells.
            const QDateTime modified = QFileInfo(db).lastModified();
            changeInOtherProcess(pf.path(), change);
            QFile f(db);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
        } else {
            store::execute(Sql::CompanyInsert, values(u"MASA"_s, u"ÖTEKİ"_s));
        }
        QVERIFY(store::changeMarker(Db::Firmalar) != mark);
        const QList<QStringList> found = cached(Kind::Company, std::nullopt, u"firma"_s);
        QCOMPARE(found, uncached(Kind::Company, std::nullopt, u"firma"_s));
        QCOMPARE(found.size(), change == u"add"_s ? 3 : 2);
        QCOMPARE(cached(Kind::Company, u"MASA"_s, u"öteki"_s).size(),
                 change == u"delete"_s ? 0 : 1);
    }
};

int main(int argc, char** argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--degistir") {
        QCoreApplication app(argc, argv);
        return changeMain(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    TestListSearch t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_listsearch.moc"
