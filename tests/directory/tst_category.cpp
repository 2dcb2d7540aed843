// The category screens (Form3, Form8) on real database files.

#include "Controls.h"
#include "ProgramFolder.h"
#include "RecordScreensSupport.h"
#include "ScriptedSeam.h"
#include "screens/CategoryScreen.h"
#include "screens/ListScreen.h"
#include "screens/ScreenActions.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace screens;

// Registering Kind lets kinds_data feed both record kinds to the data-driven tests.
Q_DECLARE_METATYPE(screens::Kind)

namespace {

QLineEdit* nameBox(QWidget* s)
{
    return s->findChild<QLineEdit*>("Text1");
}
QLabel* countLabel(QWidget* s)
{
    return s->findChild<QLabel*>("Label1");
}

// The texts of column 0 in the order the list shows them.
QStringList listed(CategoryScreen& s)
{
    QStringList names;
    for (int i = 0; i < s.listView()->topLevelItemCount(); ++i)
        names.append(s.listView()->topLevelItem(i)->text(0));
    return names;
}

// Category rows as name and key, in key order.
QList<QStringList> stored(const RecordKind& k)
{
    // A company reads table KATEGORI and a person reads KKATEGORI, both in the Firmalar database.
    // Each row comes back as [name, key].
    return tableRows(store::Db::Firmalar,
                     k.kind == Kind::Company ? QStringLiteral("KATEGORI")
                                             : QStringLiteral("KKATEGORI"),
                     {QStringLiteral("kategori"), QStringLiteral("kodu")});
}

}  // namespace

// Each *_data slot reuses kinds_data, so every such test runs once per kind.
class TestCategory : public QObject {
    Q_OBJECT
private slots:
    void kinds_data();
    void emptyTable_data() { kinds_data(); }
    void emptyTable();
    void addFoldsSortsAndCounts_data() { kinds_data(); }
    void addFoldsSortsAndCounts();
    void deleteByKeyKeepsRecords();
    void functionKeys();
    void storeFailureKeepsTheName();
    void sameNameUnderFoldingRefused_data() { kinds_data(); }
    void sameNameUnderFoldingRefused();
};

void TestCategory::kinds_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("company") << Kind::Company;
    QTest::newRow("person") << Kind::Person;
}

void TestCategory::emptyTable()
{
    QFETCH(Kind, kind);
    ProgramFolder folder;
    QVERIFY(folder.ok());
    const RecordKind& k = recordKind(kind);
    ScriptedSeam seam;
    CategoryScreen screen(k);

    // Window title and count label differ by kind. The column header is the same for both.
    const bool c = kind == Kind::Company;
    QCOMPARE(screen.objectName(), QString::fromLatin1(k.categoryForm));
    QCOMPARE(screen.windowTitle(), c ? QString("KATEGORİ BİLGİLERİ") : QString("KİŞİ KATEGORİSİ"));
    QCOMPARE(screen.listView()->headerItem()->text(0), QString("KATEGORİ ADI"));
    QCOMPARE(screen.listView()->topLevelItemCount(), 0);
    QCOMPARE(countLabel(&screen)->text(), c ? QString("Kayıtlı Firma Kategori Sayısı: 0")
                                            : QString("Kayıtlı Kişi Kategori Sayısı: 0"));

    // Deleting with nothing listed deletes nothing and says so.
    screen.remove();
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].text, QString("SİLİNECEK KATEGORİ YOK."));
    QCOMPARE(seam.messages[0].buttons, seam::Buttons::Ok);

    // An empty name is refused.
    screen.add();
    QCOMPARE(seam.messages.size(), 2);
    QCOMPARE(seam.messages[1].text, c ? QString("LÜTFEN FİRMA KATEGORİ İSMİ GİRİNİZ.")
                                      : QString("LÜTFEN KİŞİ KATEGORİ İSMİ GİRİNİZ."));
    QCOMPARE(seam.messages[1].title, QString("UYARI"));
    QCOMPARE(seam.messages[1].icon, seam::Icon::Critical);
    // The refused name writes nothing to the table.
    QVERIFY(stored(k).isEmpty());
}

void TestCategory::addFoldsSortsAndCounts()
{
    QFETCH(Kind, kind);
    ProgramFolder folder;
    const RecordKind& k = recordKind(kind);
    // The names are added out of order, so the checks below show the screen's own Turkish
    // ordering.
    addCategories(k, {"ZONGULDAK", "ÇORUM", "ADANA", "BURSA", "IĞDIR", "İZMİR"});
    ScriptedSeam seam;
    CategoryScreen screen(k);
    showActive(&screen);
    const QString prefix = kind == Kind::Company ? QString("Kayıtlı Firma Kategori Sayısı: ")
                                                 : QString("Kayıtlı Kişi Kategori Sayısı: ");
    QCOMPARE(countLabel(&screen)->text(), prefix + "6");

    // name typed -> where it is listed
    const QList<std::pair<QString, QStringList>> steps = {
        {"ankara", {"ADANA", "ANKARA", "BURSA", "ÇORUM", "IĞDIR", "İZMİR", "ZONGULDAK"}},
        {"ılgaz dağı",
         {"ADANA", "ANKARA", "BURSA", "ÇORUM", "IĞDIR", "ILGAZ DAĞI", "İZMİR", "ZONGULDAK"}},
        {"kadı'nın \"yeri\"",
         {"ADANA", "ANKARA", "BURSA", "ÇORUM", "IĞDIR", "ILGAZ DAĞI", "İZMİR", "KADI'NIN \"YERİ\"",
          "ZONGULDAK"}},
    };
    // Each typed name is stored in Turkish capitals (ı→I, i→İ, quotes kept) and listed in its
    // sorted place. Then the count rises by one, the box empties and keeps the focus.
    for (const auto& [typed, expected] : steps) {
        nameBox(&screen)->setText(typed);
        QTest::mouseClick(screen.findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QCOMPARE(listed(screen), expected);
        QCOMPARE(countLabel(&screen)->text(), prefix + QString::number(expected.size()));
        QCOMPARE(nameBox(&screen)->text(), QString());
        QCOMPARE(QApplication::focusWidget(), nameBox(&screen));
    }
    QVERIFY(seam.messages.isEmpty());  // no question

    // Every row carries its key as tag, and the first row is selected.
    const QList<QStringList> rows = stored(k);
    // Each listed name, paired with its UserRole tag, must match a stored name and key.
    for (int i = 0; i < screen.listView()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = screen.listView()->topLevelItem(i);
        QVERIFY(rows.contains(QStringList{item->text(0), item->data(0, Qt::UserRole).toString()}));
    }
    QCOMPARE(screen.listView()->currentItem(), screen.listView()->topLevelItem(0));
    // The column must be at least as wide as the longest name added.
    QVERIFY(screen.listView()->columnWidth(0) >=
            screen.listView()->fontMetrics().horizontalAdvance("KADI'NIN \"YERİ\""));
}

void TestCategory::deleteByKeyKeepsRecords()
{
    ProgramFolder folder;
    const RecordKind& k = company();
    addCategories(k, {"OTEL", "LOKANTA", "OTEL"});
    addRecord(k, sampleValues("OTEL", "DENİZ"));
    addRecord(k, sampleValues("LOKANTA", "KÖFTE"));
    const QList<QStringList> before = records(k);
    const QList<QStringList> categories = stored(k);  // OTEL(1), LOKANTA(2), OTEL(3)

    ScriptedSeam seam;
    CategoryScreen screen(k);
    // The two OTEL rows have the same name. Only their tags tell them apart.
    QCOMPARE(listed(screen), QStringList({"LOKANTA", "OTEL", "OTEL"}));

    // The second OTEL row: its key decides, not its name. No first.
    QTreeWidgetItem* second = nullptr;
    // categories[2] is the third stored row, the second OTEL. The row is found by its tag rather
    // than its text.
    for (int i = 0; i < screen.listView()->topLevelItemCount(); ++i)
        if (screen.listView()->topLevelItem(i)->data(0, Qt::UserRole).toString() ==
            categories[2][1])
            second = screen.listView()->topLevelItem(i);
    QVERIFY(second);
    screen.listView()->setCurrentItem(second);
    // Answers are used in order: No for the first removal, which deletes nothing, and Yes for the
    // second.
    seam.answers = {seam::Answer::No, seam::Answer::Yes};
    screen.remove();
    QCOMPARE(stored(k), categories);
    screen.listView()->setCurrentItem(second);
    screen.remove();

    // Both messages are the removal question. The second is the one answered Yes.
    QCOMPARE(seam.messages.size(), 2);
    QCOMPARE(seam.messages[1].text, QString("OTEL KATEGORİSİ SİLİNSİN Mİ?"));
    QCOMPARE(seam.messages[1].icon, seam::Icon::Question);
    QCOMPARE(seam.messages[1].buttons, seam::Buttons::YesNo);
    // Only the row with the chosen key is gone. The first OTEL and LOKANTA stay.
    QCOMPARE(stored(k), categories.mid(0, 2));
    QCOMPARE(listed(screen), QStringList({"LOKANTA", "OTEL"}));
    QCOMPARE(countLabel(&screen)->text(), QString("Kayıtlı Firma Kategori Sayısı: 2"));

    // Both OTEL rows gone: the records stay and are listed under "TÜMÜ".
    seam.answers = {seam::Answer::Yes};
    // After LOKANTA, row 1 is the remaining OTEL.
    screen.listView()->setCurrentItem(screen.listView()->topLevelItem(1));
    screen.remove();
    QCOMPARE(listed(screen), QStringList({"LOKANTA"}));
    // Deleting categories leaves the records themselves unchanged.
    QCOMPARE(records(k), before);
    ListScreen list(k);
    list.load();
    // With their category gone, the list screen selects "TÜMÜ" and still shows both records.
    QCOMPARE(list.categoryBox()->currentText(), QString("TÜMÜ"));
    QCOMPARE(list.rows().size(), 2);
}

void TestCategory::functionKeys()
{
    ProgramFolder folder;
    const RecordKind& k = person();
    ScriptedSeam seam;
    FakeList host;
    bool ran = false;
    // The handler runs when openCategoryScreen shows its modal Form8.
    seam.modalHandlers.push_back([&](QDialog* d) {
        ran = true;
        auto* screen = static_cast<CategoryScreen*>(d);
        QTest::keyClicks(nameBox(d), "okul");
        // F2 in the name box adds "okul" as OKUL. F2 on the list adds "is" as İS, which sorts
        // before OKUL. F3 then asks about the first row.
        QTest::keyClick(nameBox(d), Qt::Key_F2);
        QTest::keyClicks(nameBox(d), "is");
        QTest::keyClick(screen->listView(), Qt::Key_F2);
        QTest::keyClick(nameBox(d), Qt::Key_F3);  // the first row: İS
        return 0;
    });
    openCategoryScreen(k, host);
    QVERIFY(ran);
    QCOMPARE(seam.modalShown, QList<QString>({"Form8"}));
    QCOMPARE(seam.lastText(), QString("İS KİŞİ KATEGORİSİ SİLİNSİN Mİ?"));
    const QList<QStringList> rows = stored(k);
    // After the F3 question only OKUL is left stored.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0], QString("OKUL"));
    // The host list must not have been reloaded.
    QCOMPARE(host.reloads, 0);
}

void TestCategory::storeFailureKeepsTheName()
{
    ProgramFolder folder;
    const RecordKind& k = company();
    addCategories(k, {"OTEL"});
    ScriptedSeam seam;
    CategoryScreen screen(k);
    nameBox(&screen)->setText("lokanta");
    hideFile(folder.file("firmalar.mdb"));

    screen.add();
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].title, QString("HATA"));
    // A failed add keeps the typed name in the box and leaves the list unchanged.
    QCOMPARE(nameBox(&screen)->text(), QString("lokanta"));
    QCOMPARE(listed(screen), QStringList({"OTEL"}));

    seam.answers = {seam::Answer::Yes};
    screen.remove();
    // Removal first asks, gets Yes, then reports its failure, and the row stays listed.
    QCOMPARE(seam.messages.size(), 3);  // question, failure
    QCOMPARE(seam.messages[2].title, QString("HATA"));
    QCOMPARE(listed(screen), QStringList({"OTEL"}));

    QVERIFY(QFile::rename(folder.file("firmalar.mdb.away"), folder.file("firmalar.mdb")));
    // Once the file is back, the name kept in the box is added.
    screen.add();
    QCOMPARE(listed(screen), QStringList({"LOKANTA", "OTEL"}));
}

// A name equal to a stored one once both are folded is refused with a
// message; the box keeps the name and nothing is written. Names that differ
// by dotted and dotless I are different names.
void TestCategory::sameNameUnderFoldingRefused()
{
    QFETCH(Kind, kind);
    ProgramFolder folder;
    const RecordKind& k = recordKind(kind);
    // One stored as the screens store names, one stored in small letters by
    // another program.
    addCategories(k, {"İZMİR", "ığdır"});
    ScriptedSeam seam;
    CategoryScreen screen(k);
    showActive(&screen);
    const QList<QStringList> before = stored(k);
    // Under folding, "izmir" and "İZMİR" match the stored İZMİR, and "IĞDIR" and "ığdır" match the
    // stored ığdır.
    for (const QString& typed :
         {QString("izmir"), QString("İZMİR"), QString("IĞDIR"), QString("ığdır")}) {
        nameBox(&screen)->setText(typed);
        QTest::keyClick(nameBox(&screen), Qt::Key_F2);
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text, QString("BU KATEGORİ ZATEN VAR."));
        QCOMPARE(seam.messages[0].title, QString("UYARI"));
        QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
        QCOMPARE(nameBox(&screen)->text(), typed);
        QCOMPARE(QApplication::focusWidget(), nameBox(&screen));
        QCOMPARE(stored(k), before);
        // Clearing the seam makes each pass start from zero messages.
        seam.clear();
    }
    // Blanks around a name make no new name.
    nameBox(&screen)->setText(" ığdır  ");
    QTest::keyClick(nameBox(&screen), Qt::Key_F2);
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].text, QString("BU KATEGORİ ZATEN VAR."));
    // The refused name is left in the box trimmed.
    QCOMPARE(nameBox(&screen)->text(), QString("ığdır"));
    QCOMPARE(stored(k), before);
    seam.clear();
    // IZMİR is not İZMİR; a deleted name may be added again.
    nameBox(&screen)->setText("Izmir");
    screen.add();
    QVERIFY(seam.messages.isEmpty());
    // "Izmir" becomes IZMİR with a dotless I, a new name. The small-letter ığdır is listed as it
    // is stored.
    QCOMPARE(listed(screen), QStringList({"ığdır", "IZMİR", "İZMİR"}));
    // Row 2 is İZMİR. After it is deleted, "izmir" can be stored as İZMİR again.
    screen.listView()->setCurrentItem(screen.listView()->topLevelItem(2));
    seam.answers = {seam::Answer::Yes};
    screen.remove();
    nameBox(&screen)->setText("izmir");
    screen.add();
    QCOMPARE(seam.messages.size(), 1);  // the question only
    QCOMPARE(listed(screen), QStringList({"ığdır", "IZMİR", "İZMİR"}));
}

QTEST_MAIN(TestCategory)
#include "tst_category.moc"
