// The list and search screen of both record kinds on real database files:
// search by the Turkish alphabet, category filter, delete, the messages on an
// empty list, the hidden key column and a failing store.
#include "Controls.h"
#include "ProgramFolder.h"
#include "ScriptedSeam.h"
#include "screens/CategoryScreen.h"
#include "screens/ListScreen.h"
#include "screens/RecordKind.h"
#include "store/Store.h"
#include "store/Turkish.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using screens::Kind;
using screens::ListScreen;
using screens::RecordKind;

Q_DECLARE_METATYPE(screens::Kind)

namespace {

const RecordKind& kindOf(Kind k)
{
    return screens::recordKind(k);
}

// A record with its category, name (value 2) and city (value 12); every
// other value empty.
QStringList record(const QString& category, const QString& name, const QString& city = {})
{
    QStringList v(17, QString(u""_s));
    v[0] = category;
    v[1] = name;
    v[11] = city;
    return v;
}

void addCategory(const RecordKind& k, const QString& name)
{
    store::execute(k.categoryAdd, {name});
}

void addRecord(const RecordKind& k, const QStringList& values)
{
    store::execute(k.insert, values);
}

// Many records through one connection, as the set-up tool adds them.
void addRecords(const RecordKind& k, const QList<QStringList>& records)
{
    store::Connection c(store::Db::Firmalar);
    c.execute(u"begin"_s);
    for (const QStringList& r : records)
        c.execute(store::statementText(k.insert), r);
    c.execute(u"commit"_s);
}

int storedCount(const RecordKind& k)
{
    int n = 0;
    store::readRows(
        k.list, {}, [&](const store::RecordSet&) { return ++n, true; }, true);
    return n;
}

QStringList column(const ListScreen& s, int c)
{
    QStringList out;
    for (const QStringList& row : s.rows())
        out << row.at(c);
    return out;
}

QString countText(const RecordKind& k, int n)
{
    return QString::fromUtf8(k.countPrefix) + QString::number(n);
}

}  // namespace

class TestListScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { seam::setProgramTitle(u"VELMORA"_s); }

    void bothKinds_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("company") << Kind::Company;
        QTest::newRow("person") << Kind::Person;
    }

    // "TÜMÜ" and an empty search list every record, by category in the
    // Turkish alphabet; the category box holds the same order after "TÜMÜ".
    void listsEverythingInTurkishOrder_data() { bothKinds_data(); }
    void listsEverythingInTurkishOrder()
    {
        QFETCH(Kind, kind);
        const RecordKind& k = kindOf(kind);
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        for (const QString& c : {u"DENİZ"_s, u"İNŞAAT"_s, u"CAM"_s, u"IŞIK"_s, u"ÇİÇEK"_s}) {
            addCategory(k, c);
            addRecord(k, record(c, u"AD "_s + c));
        }
        ListScreen s(k);
        s.show();
        const QStringList order{u"CAM"_s, u"ÇİÇEK"_s, u"DENİZ"_s, u"IŞIK"_s, u"İNŞAAT"_s};
        QCOMPARE(column(s, 0), order);
        QCOMPARE(column(s, 1).first(), u"AD CAM"_s);
        QCOMPARE(child<QLabel>(&s, u"Label1"_s)->text(), countText(k, 5));
        QComboBox* combo = child<QComboBox>(&s, u"Combo1"_s);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, QStringList{u"TÜMÜ"_s} + order);
        QCOMPARE(combo->currentIndex(), 0);
        // Every row carries its key in the hidden 18th column and its change
        // counter after it, and the first row is selected.
        for (const QStringList& row : s.rows()) {
            QCOMPARE(row.size(), 19);
            QCOMPARE(row.at(18), u"0"_s);
            QVERIFY(row.at(17).toInt() > 0);
        }
        QCOMPARE(s.selectedRow(), s.rows().first());
        QVERIFY(seam.messages.isEmpty());
    }

    // Over all categories the rows are those of the search statement read
    // as it is, in its order: by category, and by key within a category,
    // also where many records share a category, the keys have gaps and the
    // categories differ only in letters the alphabet orders apart.
    void allCategoriesInStatementOrder_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("needle");
        QTest::newRow("company, one record") << Kind::Company << 1 << QString();
        QTest::newRow("company, two records") << Kind::Company << 2 << QString();
        QTest::newRow("company, many") << Kind::Company << 600 << QString();
        QTest::newRow("company, many, searched") << Kind::Company << 600 << u"i"_s;
        QTest::newRow("person, many") << Kind::Person << 600 << QString();
        QTest::newRow("person, many, searched") << Kind::Person << 600 << u"ş"_s;
    }
    void allCategoriesInStatementOrder()
    {
        QFETCH(Kind, kind);
        QFETCH(int, records);
        QFETCH(QString, needle);
        const RecordKind& k = kindOf(kind);
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        const QStringList categories{u"ÇİÇEK"_s, u"CAM"_s, u"cam"_s,    u"Cam"_s, u"DENİZ"_s,
                                     u"IŞIK"_s,  u"İŞ"_s,  u"O'NEIL"_s, u""_s,    u"ZZ"_s};
        QRandomGenerator rng(7);
        QList<QStringList> values;
        for (int r = 0; r < records; ++r) {
            // Most records in two categories, the rest spread.
            const int c =
                rng.bounded(3) ? int(rng.bounded(2)) : int(rng.bounded(int(categories.size())));
            values << record(categories.at(c), u"AD %1 ŞİŞLİ"_s.arg(r),
                             r % 3 ? u"İZMİR"_s : u"BURSA"_s);
        }
        addRecords(k, values);
        if (records > 2) {
            store::Connection c(store::Db::Firmalar);
            const QString table = kind == Kind::Company ? u"KAYITLAR"_s : u"KISILER"_s;
            c.execute(u"delete from "_s + table + u" where kodu <= 40 or kodu % 7 = 0"_s);
        }
        QList<QStringList> expected;
        const QString folded = Turkish::BuyukHarfYap(needle);
        store::readRows(
            k.list, {},
            [&](const store::RecordSet& rs) {
                QStringList row;
                for (const char* name : screens::kColumns)
                    row << rs.field(name);
                row << rs.field("kodu") << rs.field("surum");
                bool hit = false;
                for (int v = 0; v < 17 && !hit; ++v)
                    hit = !row[v].isEmpty() && Turkish::BuyukHarfYap(row[v]).contains(folded);
                if (hit)
                    expected << row;
                return true;
            },
            true);
        QVERIFY(!expected.isEmpty());
        ListScreen s(k);
        s.show();
        s.searchBox()->setText(needle);
        s.DetayliAra();
        QCOMPARE(s.rows().size(), expected.size());
        QCOMPARE(s.rows(), expected);
        QCOMPARE(s.selectedRow(), expected.first());
        QCOMPARE(child<QLabel>(&s, u"Label1"_s)->text(), countText(k, int(expected.size())));
    }

    // The folded search text is looked for in every folded value; the list
    // shows the values as stored.
    void searchByTurkishAlphabet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");  // names, in list order
        QTest::newRow("small letters find the dotted capital")
            << u"istanbul"_s << QStringList{u"A"_s, u"C"_s};
        QTest::newRow("any contiguous part") << u"tanb"_s << QStringList{u"A"_s, u"B"_s, u"C"_s};
        QTest::newRow("dotted part") << u"iSt"_s << QStringList{u"A"_s, u"C"_s};
        QTest::newRow("dotless capital is another letter") << u"ISTANBUL"_s << QStringList{u"B"_s};
        QTest::newRow("dotless small folds to it") << u"ıstanbul"_s << QStringList{u"B"_s};
        QTest::newRow("other Turkish letters") << u"şişli"_s << QStringList{u"D"_s};
        QTest::newRow("found nowhere") << u"ankara"_s << QStringList{};
        // The key (1 to 4) is not searched.
        QTest::newRow("key not searched") << u"3"_s << QStringList{};
        QTest::newRow("beyond the basic plane") << u"𝄞"_s << QStringList{u"E"_s};
        QTest::newRow("empty finds all")
            << QString() << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s};
        // Category K and name A stand side by side, but in two values.
        QTest::newRow("no match across two values") << u"ka"_s << QStringList{};
    }
    void searchByTurkishAlphabet()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        const RecordKind& k = screens::company();
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        addRecords(k, {record(u"K"_s, u"A"_s, u"İSTANBUL"_s), record(u"K"_s, u"B"_s, u"ISTANBUL"_s),
                       record(u"K"_s, u"C"_s, u"istanbul"_s), record(u"K"_s, u"D"_s, u"ŞİŞLİ"_s),
                       record(u"K"_s, u"E"_s, u"NOTA 𝄞"_s)});
        ListScreen s(k);
        s.show();
        QCOMPARE(s.rows().size(), 5);
        QLineEdit* box = child<QLineEdit>(&s, u"Text1"_s);
        box->setText(text);
        QTest::mouseClick(child<QPushButton>(&s, u"Button8"_s), Qt::LeftButton);
        QCOMPARE(column(s, 1), found);
        QCOMPARE(child<QLabel>(&s, u"Label1"_s)->text(), countText(k, int(found.size())));
        // Stored values are shown, not folded ones.
        if (found.contains(u"C"_s))
            QVERIFY(column(s, 11).contains(u"istanbul"_s));
        QVERIFY(seam.messages.isEmpty());
    }

    // The list's search against the rule itself, over values and search
    // texts mixing the letters that fold differently: a row is found when
    // BuyukHarfYap of the search text is part of BuyukHarfYap of one value.
    void searchAgreesWithFolding()
    {
        const RecordKind& k = screens::company();
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        const QString alphabet = u"aAbiIİıçÇşŞğĞöÖüÜkK 01-ſß𝄞é"_s;
        QRandomGenerator rng(11);
        const auto randomText = [&](int maxLength) {
            QString t;
            const int n = int(rng.bounded(maxLength + 1));
            for (int i = 0; i < n; ++i) {
                const int at = int(rng.bounded(int(alphabet.size())));
                // Keep surrogate pairs whole.
                if (alphabet.at(at).isLowSurrogate())
                    t += alphabet.mid(at - 1, 2);
                else if (alphabet.at(at).isHighSurrogate())
                    t += alphabet.mid(at, 2);
                else
                    t += alphabet.at(at);
            }
            return t;
        };
        QList<QStringList> records;
        for (int r = 0; r < 200; ++r) {
            QStringList v;
            for (int c = 0; c < 17; ++c)
                v << (c == 0 ? u"K%1"_s.arg(r % 4) : randomText(c % 5 == 0 ? 12 : 4));
            records << v;
        }
        addRecords(k, records);
        {
            // A few values that are not valid UTF-8, as another program may
            // have left them: they are searched as they are shown.
            store::Connection c(store::Db::Firmalar);
            c.execute(u"update KAYITLAR set ilce = cast(x'41c328' as text) where kodu = 1"_s);
            c.execute(u"update KAYITLAR set ilce = cast(x'61e282' as text) where kodu = 2"_s);
            c.execute(
                u"update KAYITLAR set ilce = cast(x'c0af69f09d849e' as text) where kodu = 3"_s);
            c.execute(u"update KAYITLAR set ilce = cast(x'eda08049' as text) where kodu = 4"_s);
        }
        ListScreen s(k);
        s.show();
        QCOMPARE(s.rows().size(), 200);
        const QList<QStringList> all = s.rows();
        QStringList needles{u"i"_s,  u"I"_s, u"ı"_s,      u"İ"_s,       u"ş"_s,
                            u"ſ"_s,  u"S"_s, u"ß"_s,      u"𝄞"_s,       u"é"_s,
                            u"A("_s, u"("_s, u"\uFFFD"_s, u"a\uFFFD"_s, u"İ𝄞"_s};
        for (int n = 0; n < 40; ++n)
            needles << randomText(3);
        for (const QString& needle : needles) {
            s.searchBox()->setText(needle);
            s.DetayliAra();
            const QString folded = Turkish::BuyukHarfYap(needle);
            QList<QStringList> expected;
            for (const QStringList& row : all) {
                bool hit = false;
                for (int c = 0; c < 17 && !hit; ++c)
                    hit = !row[c].isEmpty() && Turkish::BuyukHarfYap(row[c]).contains(folded);
                if (hit)
                    expected << row;
            }
            QVERIFY2(s.rows() == expected,
                     qPrintable(u"search text \"%1\": %2 rows, %3 expected"_s.arg(needle)
                                    .arg(s.rows().size())
                                    .arg(expected.size())));
        }
    }

    // The cells handed out are texts of their own: changing one changes
    // nothing else, and they outlive the list they came from.
    void cellsAreIndependentTexts()
    {
        const RecordKind& k = screens::company();
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        addRecords(k, {record(u"GIDA"_s, u"EKMEKÇİ"_s, u"ÇORUM"_s),
                       record(u"GIDA"_s, u"FIRINCI"_s, u"RİZE"_s)});
        ListScreen s(k);
        s.show();
        QStringList kept = s.selectedRow();
        QString name = kept.at(1);
        kept[11].append(u" MERKEZ"_s);
        kept[0].replace(0, 1, u"X"_s);
        QCOMPARE(s.rows().at(0).at(11), u"ÇORUM"_s);
        QCOMPARE(s.rows().at(0).at(0), u"GIDA"_s);
        QCOMPARE(kept.at(11), u"ÇORUM MERKEZ"_s);
        // The list reloads: the old rows are gone, the kept texts stay.
        s.searchBox()->setText(u"rize"_s);
        s.DetayliAra();
        QCOMPARE(s.rows().size(), 1);
        QCOMPARE(name, u"EKMEKÇİ"_s);
        QCOMPARE(name.utf16()[name.size()], u'\0');
        kept.clear();
        name.append(u" VE OĞULLARI UNLU MAMULLER SANAYİ VE TİCARET"_s);
        QCOMPARE(name, u"EKMEKÇİ VE OĞULLARI UNLU MAMULLER SANAYİ VE TİCARET"_s);
        QCOMPARE(s.rows().at(0).at(1), u"FIRINCI"_s);
    }

    // Enter in the search box runs the search.
    void enterInSearchBoxSearches()
    {
        const RecordKind& k = screens::person();
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        addRecord(k, record(u"K"_s, u"AYŞE"_s, u"İZMİR"_s));
        addRecord(k, record(u"K"_s, u"ALİ"_s, u"BURSA"_s));
        ListScreen s(k);
        s.show();
        QLineEdit* box = child<QLineEdit>(&s, u"Text1"_s);
        QTest::keyClicks(box, u"izm"_s);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(column(s, 1), QStringList{u"AYŞE"_s});
        QVERIFY(s.isVisible());
    }

    // The list follows the search box after a pause in typing, on both
    // lists and within the chosen category; the newest search wins, whether
    // typed or started with Enter while a typed one still runs.
    void listFollowsTyping_data() { bothKinds_data(); }
    void listFollowsTyping()
    {
        QFETCH(Kind, kind);
        const RecordKind& k = kindOf(kind);
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        addCategory(k, u"K"_s);
        addRecord(k, record(u"K"_s, u"AYŞE"_s, u"İZMİR"_s));
        addRecord(k, record(u"K"_s, u"ALİ"_s, u"BURSA"_s));
        addRecord(k, record(u"L"_s, u"İZZET"_s, u"BURSA"_s));
        ListScreen s(k);
        s.show();
        QCOMPARE(s.rows().size(), 3);
        QLineEdit* box = child<QLineEdit>(&s, u"Text1"_s);
        auto* pause = s.findChild<QTimer*>(u"searchPause"_s);
        QVERIFY(pause);
        QVERIFY(pause->isSingleShot());
        QSignalSpy done(&s, &ListScreen::typedSearchDone);
        const auto pauseEnds = [&] {
            QVERIFY(pause->isActive());
            QMetaObject::invokeMethod(pause, "timeout");
        };
        const auto allDone = [&] {
            while (s.searchesRunning() > 0)
                QVERIFY(done.wait());
        };

        // Nothing changes while the user types; the pause ends, the list
        // follows.
        QTest::keyClicks(box, u"izm"_s);
        QCOMPARE(s.rows().size(), 3);
        pauseEnds();
        allDone();
        QCOMPARE(column(s, 1), QStringList{u"AYŞE"_s});
        QCOMPARE(child<QLabel>(&s, u"Label1"_s)->text(), countText(k, 1));

        // A later typed search supersedes an earlier one still running.
        box->clear();
        QTest::keyClicks(box, u"bursa"_s);
        pauseEnds();
        box->clear();
        QTest::keyClicks(box, u"iz"_s);
        pauseEnds();
        allDone();
        QCOMPARE(column(s, 1), (QStringList{u"AYŞE"_s, u"İZZET"_s}));

        // Enter searches at once and supersedes a typed search still running.
        box->clear();
        QTest::keyClicks(box, u"bursa"_s);
        pauseEnds();
        box->setText(u"ayşe"_s);
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(!pause->isActive());
        QCOMPARE(column(s, 1), QStringList{u"AYŞE"_s});
        allDone();
        QCOMPARE(column(s, 1), QStringList{u"AYŞE"_s});

        // Within the chosen category.
        QComboBox* combo = child<QComboBox>(&s, u"Combo1"_s);
        combo->setCurrentIndex(combo->findText(u"K"_s));
        box->clear();
        QTest::keyClicks(box, u"i"_s);
        pauseEnds();
        allDone();
        QCOMPARE(column(s, 1), (QStringList{u"AYŞE"_s, u"ALİ"_s}));
        QVERIFY(seam.messages.isEmpty());

        // The window closes while a typed search runs: it waits for it.
        QTest::keyClicks(box, u"z"_s);
        pauseEnds();
    }

    // A typed search on a failing store says so like any other search, and
    // the window stays usable.
    void typedSearchFailure()
    {
        const RecordKind& k = screens::company();
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        addRecord(k, record(u"A"_s, u"A1"_s));
        ListScreen s(k);
        s.show();
        QCOMPARE(s.rows().size(), 1);
        const QString db = pf.file(u"firmalar.mdb"_s);
        QVERIFY(QFile::rename(db, db + u".away"_s));
        QSignalSpy done(&s, &ListScreen::typedSearchDone);
        QTest::keyClicks(child<QLineEdit>(&s, u"Text1"_s), u"a"_s);
        QMetaObject::invokeMethod(s.findChild<QTimer*>(u"searchPause"_s), "timeout");
        QVERIFY(done.wait());
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].title, u"HATA"_s);
        QCOMPARE(seam.messages[0].text,
                 u"VERİTABANI İŞLEMİ YAPILAMADI.\nVERİTABANI DOSYASI BULUNAMADI."_s);
        QVERIFY(s.rows().isEmpty());
        QCOMPARE(child<QLabel>(&s, u"Label1"_s)->text(), countText(k, 0));
        QVERIFY(QFile::rename(db + u".away"_s, db));
        QTest::keyClick(child<QLineEdit>(&s, u"Text1"_s), Qt::Key_Return);
        QCOMPARE(s.rows().size(), 1);
    }

    // The company list filters as soon as a category is chosen, the person
    // list only when the search button is pressed. A name with a quote is a
    // category like any other.
    void categoryFilter_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("company") << Kind::Company << true;
        QTest::newRow("person") << Kind::Person << false;
    }
    void categoryFilter()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, atOnce);
        const RecordKind& k = kindOf(kind);
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        addCategory(k, u"ANKA'NIN"_s);
        addCategory(k, u"ANKA"_s);
        addRecord(k, record(u"ANKA'NIN"_s, u"X1"_s));
        addRecord(k, record(u"ANKA"_s, u"X2"_s));
        addRecord(k, record(u"ANKA'NIN"_s, u"X3"_s));
        ListScreen s(k);
        s.show();
        QCOMPARE(s.rows().size(), 3);
        QComboBox* combo = child<QComboBox>(&s, u"Combo1"_s);
        QCOMPARE(combo->itemText(1), u"ANKA"_s);
        QCOMPARE(combo->itemText(2), u"ANKA'NIN"_s);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_End);  // the last entry: ANKA'NIN
        QCOMPARE(combo->currentText(), u"ANKA'NIN"_s);
        QCOMPARE(s.rows().size(), atOnce ? 2 : 3);
        QTest::mouseClick(child<QPushButton>(&s, u"Button8"_s), Qt::LeftButton);
        QCOMPARE(column(s, 1), (QStringList{u"X1"_s, u"X3"_s}));
        QCOMPARE(child<QLabel>(&s, u"Label1"_s)->text(), countText(k, 2));
        // Back to "TÜMÜ".
        QTest::keyClick(combo, Qt::Key_Home);
        QTest::mouseClick(child<QPushButton>(&s, u"Button8"_s), Qt::LeftButton);
        QCOMPARE(s.rows().size(), 3);
        QVERIFY(seam.messages.isEmpty());
    }

    // Delete asks with the name of the selected row; Yes removes exactly
    // that record and reloads with the same search, No changes nothing.
    void deleteSelected_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");
        QTest::newRow("company yes") << Kind::Company << true << u"B2 FİRMASI SİLİNSİN Mİ?"_s;
        QTest::newRow("company no") << Kind::Company << false << u"B2 FİRMASI SİLİNSİN Mİ?"_s;
        QTest::newRow("person yes") << Kind::Person << true << u"B2 KİŞİ SİLİNSİN Mİ?"_s;
        QTest::newRow("person no") << Kind::Person << false << u"B2 KİŞİ SİLİNSİN Mİ?"_s;
    }
    void deleteSelected()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        const RecordKind& k = kindOf(kind);
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        addRecords(k, {record(u"A"_s, u"A1"_s, u"ORDU"_s), record(u"B"_s, u"B2"_s, u"ORDU"_s),
                       record(u"C"_s, u"C3"_s, u"ORDU"_s), record(u"D"_s, u"D4"_s, u"RİZE"_s)});
        ListScreen s(k);
        s.show();
        QLineEdit* box = child<QLineEdit>(&s, u"Text1"_s);
        box->setText(u"ordu"_s);
        QTest::mouseClick(child<QPushButton>(&s, u"Button8"_s), Qt::LeftButton);
        QCOMPARE(s.rows().size(), 3);
        // Select the second row with the mouse.
        QTreeView* list = child<QTreeView>(&s, u"ListView1"_s);
        const QRect r = list->visualRect(list->model()->index(1, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(s.selectedRow().at(1), u"B2"_s);

        seam.answers.push_back(yes ? seam::Answer::Yes : seam::Answer::No);
        QTest::mouseClick(child<QPushButton>(&s, u"Button3"_s), Qt::LeftButton);
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text, question);
        QCOMPARE(seam.messages[0].icon, seam::Icon::Question);
        QCOMPARE(seam.messages[0].title, u"VELMORA"_s);
        QCOMPARE(seam.messages[0].buttons, seam::Buttons::YesNo);
        const QStringList left =
            yes ? QStringList{u"A1"_s, u"C3"_s} : QStringList{u"A1"_s, u"B2"_s, u"C3"_s};
        QCOMPARE(column(s, 1), left);
        QCOMPARE(box->text(), u"ordu"_s);
        QCOMPARE(child<QLabel>(&s, u"Label1"_s)->text(), countText(k, int(left.size())));
        QCOMPARE(storedCount(k), yes ? 3 : 4);
    }

    // Delete, edit and details on an empty list show the kind's message and
    // do nothing else; the keys do what the buttons do.
    void emptyListMessages_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        const struct {
            Kind kind;
            const char* name;
            const char* del;
            const char* edit;
            const char* view;
            const char* title;
        } kinds[] = {
            {Kind::Company, "company", "SİLİNECEK FİRMA YOK.", "DÜZENLENECEK FİRMA YOK.",
             "DETAYINA BAKILACAK FİRMA YOK.", "FİRMA YOK"},
            {Kind::Person, "person", "SİLİNECEK KİŞİ YOK.", "DÜZENLENECEK KİŞİ YOK.",
             "DETAYINA BAKILACAK KİŞİ YOK.", "KİŞİ YOK"},
        };
        for (const auto& k : kinds) {
            const auto row = [&](const char* action, const char* text) {
                QTest::addRow("%s %s", k.name, action)
                    << k.kind << QString::fromUtf8(action) << QString::fromUtf8(text)
                    << QString::fromUtf8(k.title);
            };
            row("Button3", k.del);
            row("F3", k.del);
            row("Button5", k.edit);
            row("F4", k.edit);
            row("double click", k.view);
            row("Enter", k.view);
        }
    }
    void emptyListMessages()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(QString, title);
        const RecordKind& k = kindOf(kind);
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        addRecord(k, record(u"A"_s, u"A1"_s));
        ListScreen s(k);
        s.show();
        child<QLineEdit>(&s, u"Text1"_s)->setText(u"nothing like it"_s);
        QTest::mouseClick(child<QPushButton>(&s, u"Button8"_s), Qt::LeftButton);
        QVERIFY(s.rows().isEmpty());
        QVERIFY(child<QLabel>(&s, u"Label1"_s)->text().endsWith(u": 0"_s));
        QVERIFY(s.selectedRow().isEmpty());

        QLineEdit* box = child<QLineEdit>(&s, u"Text1"_s);
        if (action == u"F3"_s)
            QTest::keyClick(box, Qt::Key_F3);
        else if (action == u"F4"_s)
            QTest::keyClick(box, Qt::Key_F4);
        else if (action == u"double click"_s)
            QTest::mouseDClick(child<QTreeView>(&s, u"ListView1"_s)->viewport(), Qt::LeftButton);
        else if (action == u"Enter"_s)
            QTest::keyClick(child<QTreeView>(&s, u"ListView1"_s), Qt::Key_Return);
        else
            QTest::mouseClick(child<QPushButton>(&s, action), Qt::LeftButton);
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text, text);
        QCOMPARE(seam.messages[0].title, title);
        QCOMPARE(seam.messages[0].icon, seam::Icon::Information);
        QCOMPARE(seam.messages[0].buttons, seam::Buttons::Ok);
        QVERIFY(seam.modalShown.isEmpty());
        QCOMPARE(storedCount(k), 1);
    }

    // The key column is never visible: not after fitting, not after the
    // rows are reordered, not after a resize.
    void keyColumnHidden()
    {
        const RecordKind& k = screens::company();
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        QList<QStringList> records;
        for (int i = 0; i < 30; ++i)
            records << record(u"KATEGORİ %1"_s.arg(i % 3), u"FİRMA %1"_s.arg(i));
        addRecords(k, records);
        ListScreen s(k);
        s.show();
        QTreeView* list = child<QTreeView>(&s, u"ListView1"_s);
        QHeaderView* header = list->header();
        QCOMPARE(header->sectionSize(17), 0);
        for (int c = 0; c < 17; ++c)
            QVERIFY(header->sectionSize(c) > 0);
        QList<QStringList> reversed = s.rows();
        std::reverse(reversed.begin(), reversed.end());
        const QStringList selected = s.selectedRow();
        s.setRows(reversed);
        QCOMPARE(s.rows(), reversed);
        QCOMPARE(s.selectedRow(), selected);  // the same record stays selected
        QCOMPARE(header->sectionSize(17), 0);
        s.resize(s.width() + 120, s.height() + 80);
        QCOMPARE(header->sectionSize(17), 0);
        // Dragging it open is not possible either.
        QCOMPARE(header->sectionResizeMode(17), QHeaderView::Fixed);
    }

    // A failing store during a search shows a message; the screen stays
    // usable and searches again once the store is back.
    void storeFailureDuringSearch_data() { bothKinds_data(); }
    void storeFailureDuringSearch()
    {
        QFETCH(Kind, kind);
        const RecordKind& k = kindOf(kind);
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        addRecord(k, record(u"A"_s, u"A1"_s));
        addRecord(k, record(u"A"_s, u"A2"_s));
        ListScreen s(k);
        s.show();
        QCOMPARE(s.rows().size(), 2);
        const QString db = pf.file(u"firmalar.mdb"_s);
        QVERIFY(QFile::rename(db, db + u".away"_s));
        QTest::mouseClick(child<QPushButton>(&s, u"Button8"_s), Qt::LeftButton);
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].title, u"HATA"_s);
        QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
        QCOMPARE(seam.messages[0].text,
                 u"VERİTABANI İŞLEMİ YAPILAMADI.\nVERİTABANI DOSYASI BULUNAMADI."_s);
        QVERIFY(s.rows().isEmpty());
        QCOMPARE(child<QLabel>(&s, u"Label1"_s)->text(), countText(k, 0));
        QVERIFY(s.isVisible() && s.isEnabled());
        // A file in its place that is no database of this program.
        {
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
        }
        QTest::mouseClick(child<QPushButton>(&s, u"Button8"_s), Qt::LeftButton);
        QCOMPARE(seam.messages.size(), 2);
        QCOMPARE(
            seam.messages[1].text,
            u"VERİTABANI İŞLEMİ YAPILAMADI.\nDOSYANIN ŞİFRESİ YANLIŞ YA DA DOSYA BİR VERİTABANI DEĞİL."_s);
        QVERIFY(QFile::remove(db));

        // Delete on a failing store reports as well and leaves the row.
        QVERIFY(QFile::rename(db + u".away"_s, db));
        QTest::mouseClick(child<QPushButton>(&s, u"Button8"_s), Qt::LeftButton);
        QCOMPARE(s.rows().size(), 2);
        QVERIFY(QFile::rename(db, db + u".away"_s));
        seam.answers.push_back(seam::Answer::Yes);
        QTest::mouseClick(child<QPushButton>(&s, u"Button3"_s), Qt::LeftButton);
        QCOMPARE(seam.messages.size(), 4);
        QCOMPARE(seam.messages[3].title, u"HATA"_s);
        QCOMPARE(s.rows().size(), 2);
        QVERIFY(QFile::rename(db + u".away"_s, db));
        QCOMPARE(storedCount(k), 2);
    }

    // The person list's own buttons and captions.
    void personListControls()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        ListScreen s(screens::person());
        QCOMPARE(s.objectName(), u"Form6"_s);
        QCOMPARE(s.windowTitle(), u"KİŞİ KAYIT REHBERİ"_s);
        const QList<std::pair<QString, QString>> captions = {
            {u"Button1"_s, u"KİŞİ EKLE -F2-"_s},     {u"Button3"_s, u"KİŞİ SİL -F3-"_s},
            {u"Button5"_s, u"KİŞİ  DÜZENLE -F4-"_s}, {u"Button6"_s, u"KATEGORİ EKLE -F5-"_s},
            {u"Button2"_s, u"MS EXCEL'E AKTAR"_s},   {u"Button7"_s, u"ANA MENÜ"_s},
            {u"Button8"_s, u"Ara-Enter"_s}};
        for (const auto& [name, caption] : captions)
            QCOMPARE(child<QPushButton>(&s, name)->text(), caption);
        QCOMPARE(child<QLabel>(&s, u"Label2"_s)->text(), u"KİŞİ ARABUL (Tüm Bilgiler)"_s);
        QCOMPARE(child<QLabel>(&s, u"Label1"_s)->text(), u"Bulunan Kişi Sayısı: 0"_s);
        s.show();
        QVERIFY(s.isVisible());
        // Esc binds nothing; "ANA MENÜ" closes.
        QTest::keyClick(child<QLineEdit>(&s, u"Text1"_s), Qt::Key_Escape);
        QVERIFY(s.isVisible());
        QTest::mouseClick(child<QPushButton>(&s, u"Button7"_s), Qt::LeftButton);
        QVERIFY(!s.isVisible());
    }

    // Enter (and the keypad's Enter) on the list opens the details of the
    // selected row, as a double click does; Enter elsewhere does not.
    void enterOpensDetails_data() { bothKinds_data(); }
    void enterOpensDetails()
    {
        QFETCH(Kind, kind);
        const RecordKind& k = kindOf(kind);
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        addRecords(k, {record(u"A"_s, u"BİRİNCİ"_s), record(u"B"_s, u"İKİNCİ"_s)});
        ListScreen s(k);
        s.show();
        s.load();
        QStringList shown;
        const auto look = [&](QDialog* d) {
            shown << d->objectName() + u' ' + child<QLineEdit>(d, u"Text2"_s)->text();
            return 0;
        };
        seam.modalHandlers = {look, look, look};
        auto* list = child<QTreeView>(&s, u"ListView1"_s);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualRect(list->model()->index(1, 1)).center());
        const QString form = QString::fromLatin1(k.detailsForm);
        QCOMPARE(shown,
                 QStringList({form + u" İKİNCİ"_s, form + u" İKİNCİ"_s, form + u" İKİNCİ"_s}));
        QTest::keyClick(child<QLineEdit>(&s, u"Text1"_s), Qt::Key_Return);
        QTest::keyClick(child<QComboBox>(&s, u"Combo1"_s), Qt::Key_Return);
        QCOMPARE(seam.modalShown.size(), 3);
        QVERIFY(seam.messages.isEmpty());
    }

    // A value of several lines shows on one line, its lines joined by " / ";
    // every row keeps one height and its column fits the shown text. The
    // rows the screen hands on (edit, details, sort, export) keep the value
    // as stored.
    void multiLineValuesOnOneLine()
    {
        const RecordKind& k = screens::company();
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        QStringList first = record(u"A"_s, u"ÇOK SATIRLI"_s);
        first[16] = u"KADIKÖY MAH.\nMODA CAD. NO 5  \r\n\r\nİSTANBUL\n"_s;
        QStringList second = record(u"A"_s, u"TEK SATIRLI"_s);
        second[16] = u"ANKARA"_s;
        QStringList third = record(u"A"_s, u"İKİ\rSATIR"_s);
        addRecords(k, {first, second, third});
        ListScreen s(k);
        s.show();
        s.load();
        auto* list = child<QTreeView>(&s, u"ListView1"_s);
        QAbstractItemModel* m = list->model();
        QCOMPARE(s.rows().size(), 3);
        QCOMPARE(m->data(m->index(0, 16)).toString(),
                 u"KADIKÖY MAH. / MODA CAD. NO 5 / İSTANBUL"_s);
        QCOMPARE(m->data(m->index(1, 16)).toString(), u"ANKARA"_s);
        QCOMPARE(m->data(m->index(2, 1)).toString(), u"İKİ / SATIR"_s);
        QCOMPARE(s.rows().at(0).at(16), first[16]);
        QCOMPARE(s.rows().at(2).at(1), third[1]);
        QCOMPARE(s.selectedRow().mid(0, 17), first);
        QCOMPARE(m->data(m->index(0, 16), Qt::ToolTipRole).toString(), first[16]);
        const int height = list->visualRect(m->index(1, 0)).height();
        QVERIFY(height > 0);
        for (int r = 0; r < 3; ++r)
            for (int c : {0, 1, 16})
                QCOMPARE(list->visualRect(m->index(r, c)).height(), height);
        QVERIFY(height < 2 * list->fontMetrics().lineSpacing());
        QVERIFY(list->columnWidth(16) >=
                list->fontMetrics().horizontalAdvance(m->data(m->index(0, 16)).toString()));
    }

    // After the category screen closes, the category box holds the current
    // categories, and the chosen one stays chosen while it exists; when it
    // is gone "TÜMÜ" is chosen (and the company list searches again).
    void categoryBoxFollowsCategoryScreen_data() { bothKinds_data(); }
    void categoryBoxFollowsCategoryScreen()
    {
        QFETCH(Kind, kind);
        const RecordKind& k = kindOf(kind);
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        for (const QString& c : {u"BURSA"_s, u"ÇORUM"_s})
            addCategory(k, c);
        addRecords(k, {record(u"BURSA"_s, u"B1"_s), record(u"ÇORUM"_s, u"Ç1"_s)});
        ListScreen s(k);
        s.show();
        s.load();
        auto* combo = child<QComboBox>(&s, u"Combo1"_s);
        const auto entries = [&] {
            QStringList e;
            for (int i = 0; i < combo->count(); ++i)
                e << combo->itemText(i);
            return e;
        };
        combo->setCurrentIndex(2);
        QTest::mouseClick(child<QPushButton>(&s, u"Button8"_s), Qt::LeftButton);
        QCOMPARE(column(s, 1), QStringList({u"Ç1"_s}));

        // Added on the category screen: listed in Turkish order, choice kept.
        seam.modalHandlers.push_back([&](QDialog* d) {
            for (const QString& name : {u"adana"_s, u"çanakkale"_s}) {
                child<QLineEdit>(d, u"Text1"_s)->setText(name);
                QTest::keyClick(child<QLineEdit>(d, u"Text1"_s), Qt::Key_F2);
            }
            return 0;
        });
        QTest::keyClick(child<QLineEdit>(&s, u"Text1"_s), Qt::Key_F5);
        QCOMPARE(entries(),
                 QStringList({u"TÜMÜ"_s, u"ADANA"_s, u"BURSA"_s, u"ÇANAKKALE"_s, u"ÇORUM"_s}));
        QCOMPARE(combo->currentText(), u"ÇORUM"_s);
        QCOMPARE(column(s, 1), QStringList({u"Ç1"_s}));

        // The chosen category deleted: "TÜMÜ".
        seam.answers = {seam::Answer::Yes};
        seam.modalHandlers.push_back([&](QDialog* d) {
            auto* screen = static_cast<screens::CategoryScreen*>(d);
            for (int i = 0; i < screen->listView()->topLevelItemCount(); ++i)
                if (screen->listView()->topLevelItem(i)->text(0) == u"ÇORUM"_s)
                    screen->listView()->setCurrentItem(screen->listView()->topLevelItem(i));
            screen->remove();
            return 0;
        });
        QTest::mouseClick(child<QPushButton>(&s, u"Button6"_s), Qt::LeftButton);
        QCOMPARE(entries(), QStringList({u"TÜMÜ"_s, u"ADANA"_s, u"BURSA"_s, u"ÇANAKKALE"_s}));
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(column(s, 1),
                 kind == Kind::Company ? QStringList({u"B1"_s, u"Ç1"_s}) : QStringList({u"Ç1"_s}));
        QCOMPARE(seam.messages.size(), 1);  // the delete question

        // "TÜMÜ" stays "TÜMÜ"; nothing changed, nothing searched.
        seam.modalHandlers.push_back([](QDialog*) { return 0; });
        QTest::keyClick(child<QLineEdit>(&s, u"Text1"_s), Qt::Key_F5);
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(entries().size(), 4);
    }
};

QTEST_MAIN(TestListScreen)
#include "tst_listscreen.moc"
