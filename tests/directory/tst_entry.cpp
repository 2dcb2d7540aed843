// The record entry screens (Form2, Form7) on real database files.

#include "Controls.h"
#include "ProgramFolder.h"
#include "RecordScreensSupport.h"
#include "ScriptedSeam.h"
#include "screens/CategoryScreen.h"
#include "screens/EntryScreen.h"
#include "screens/ListScreen.h"
#include "screens/ScreenActions.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace screens;

// Registers screens::Kind so that kinds_data can use it as a column type and QFETCH can read it.
Q_DECLARE_METATYPE(screens::Kind)

namespace {

// On failure QVERIFY2 reports the missing name but returns only from this helper, so the caller
// goes on with no category chosen.
void chooseCategory(QWidget* screen, const QString& name)
{
    QComboBox* c = combo(screen);
    const int at = c->findText(name);
    QVERIFY2(at >= 0, qPrintable(name));
    c->setCurrentIndex(at);
}

// Builds the first kValueCount values of a record saved with only a category: the category, then
// empty strings. Stored rows also carry a key and a counter, so callers compare against .mid(0,
// kValueCount).
QStringList emptyValues(const QString& category)
{
    QStringList v{category};
    for (int n = 2; n <= kValueCount; ++n)
        v.append(QString());
    return v;
}

}  // namespace

class TestEntry : public QObject {
    Q_OBJECT
private slots:
    void kinds_data();
    // Each _data slot reuses kinds_data, so every such test runs once for companies and once for
    // persons.
    void categoryBoxIsSortedAndEmpty_data() { kinds_data(); }
    void categoryBoxIsSortedAndEmpty();
    void saveWithoutCategoryIsRefused_data() { kinds_data(); }
    void saveWithoutCategoryIsRefused();
    void onlyCategoryTwiceInARow_data() { kinds_data(); }
    void onlyCategoryTwiceInARow();
    void valuesAreFoldedButAddresses();
    void answerNoWritesNothingAndKeepsFields_data() { kinds_data(); }
    void answerNoWritesNothingAndKeepsFields();
    void keysEnterQuoteF2Esc();
    void storeFailureKeepsInput();
    void categoryLoadFailure_data() { kinds_data(); }
    void categoryLoadFailure();
    void categoryAddedElsewhereAppearsOnNextOpening();
    void categoryOnlyRecordThroughTheList();
};

void TestEntry::kinds_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("company") << Kind::Company;
    QTest::newRow("person") << Kind::Person;
}

void TestEntry::categoryBoxIsSortedAndEmpty()
{
    QFETCH(Kind, kind);
    ProgramFolder folder;
    QVERIFY(folder.ok());
    const RecordKind& k = recordKind(kind);
    addCategories(k, {"ZEYTİN", "İNŞAAT", "ÇİÇEK", "IŞIK", "CAM", "ANKARA", "ÖRME", "OTEL"});
    FakeList list;
    EntryScreen screen(k, list);

    QCOMPARE(screen.objectName(), QString::fromLatin1(k.entryForm));
    QCOMPARE(screen.windowTitle(), QString::fromUtf8(k.entryCaption));
    QComboBox* c = combo(&screen);
    // A box that cannot be edited accepts only the stored categories, never typed text.
    QVERIFY(!c->isEditable());
    QStringList shown;
    for (int i = 0; i < c->count(); ++i)
        shown.append(c->itemText(i));
    QCOMPARE(shown,
             QStringList({"ANKARA", "CAM", "ÇİÇEK", "IŞIK", "İNŞAAT", "OTEL", "ÖRME", "ZEYTİN"}));
    // Nothing is preselected, which is why a save without a choice is possible and must be
    // refused.
    QCOMPARE(c->currentIndex(), -1);
    QCOMPARE(c->currentText(), QString());
    QCOMPARE(screen.findChild<QLabel*>("Label1")->text(), QString::fromUtf8(k.entryCategoryLabel));
    QCOMPARE(screen.findChild<QPushButton*>("Button1")->text(),
             kind == Kind::Company ? QString("FİRMA EKLE -F2-") : QString("KİŞİ EKLE -F2-"));
}

void TestEntry::saveWithoutCategoryIsRefused()
{
    QFETCH(Kind, kind);
    ProgramFolder folder;
    const RecordKind& k = recordKind(kind);
    addCategories(k, {"A"});
    ScriptedSeam seam;
    FakeList list;
    EntryScreen screen(k, list);
    showActive(&screen);
    line(&screen, 2)->setText("ad");
    // Focus starts in the name box, so the check below shows that the warning moves it to the
    // category box.
    line(&screen, 2)->setFocus();

    screen.save();

    QCOMPARE(seam.messages.size(), 1);  // no confirmation question after it
    const RecordedMessage m = seam.messages.first();
    QCOMPARE(m.text, kind == Kind::Company
                         ? QString("LÜTFEN FİRMA İÇİN BİR KATEGORİ SEÇİNİZ.")
                         : QString("LÜTFEN KİŞİ İÇİN BİR KİŞİ KATEGORİSİ SEÇİNİZ."));
    QCOMPARE(m.title, QString("UYARI"));
    QCOMPARE(m.icon, seam::Icon::Critical);
    QCOMPARE(screen.focusWidget(), combo(&screen));
    QCOMPARE(line(&screen, 2)->text(), QString("ad"));
    QVERIFY(records(k).isEmpty());
    // The refusal leaves both the record table and the mail tables empty.
    QVERIFY(mailGroups().isEmpty() && mailAddresses().isEmpty());
    QCOMPARE(list.reloads, 0);
}

void TestEntry::onlyCategoryTwiceInARow()
{
    QFETCH(Kind, kind);
    ProgramFolder folder;
    const RecordKind& k = recordKind(kind);
    addCategories(k, {"OTEL", "LOKANTA"});
    ScriptedSeam seam;
    FakeList list;
    EntryScreen screen(k, list);
    showActive(&screen);
    chooseCategory(&screen, "OTEL");

    // The first save has a category and nothing else, and it is still written.
    screen.save();
    line(&screen, 2)->setText("ikinci");
    screen.save();

    QCOMPARE(seam.messages.size(), 2);
    for (const RecordedMessage& m : seam.messages) {
        QCOMPARE(m.text, kind == Kind::Company ? QString("BU FİRMAYI EKLEMEK İSTİYOR MUSUNUZ?")
                                               : QString("BU KİŞİYİ EKLEMEK İSTİYOR MUSUNUZ?"));
        QCOMPARE(m.icon, seam::Icon::Question);
        QCOMPARE(m.buttons, seam::Buttons::YesNo);
    }
    const QList<QStringList> rows = records(k);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].mid(0, kValueCount), emptyValues("OTEL"));
    QStringList second = emptyValues("OTEL");
    second[1] = "İKİNCİ";
    QCOMPARE(rows[1].mid(0, kValueCount), second);
    // Index 17 holds the key, and each save gets a new one.
    QVERIFY(rows[0][17] != rows[1][17]);

    // After each save the list reloads and the category stays chosen. The fields are cleared, and
    // focus returns to the name box for the next record.
    QCOMPARE(list.reloads, 2);
    QCOMPARE(combo(&screen)->currentText(), QString("OTEL"));
    QCOMPARE(line(&screen, 2)->text(), QString());
    QCOMPARE(screen.focusWidget(), line(&screen, 2));
}

void TestEntry::valuesAreFoldedButAddresses()
{
    ProgramFolder folder;
    const RecordKind& k = company();
    // The category name contains an apostrophe, so quoting in the category and mail-address writes
    // is exercised.
    addCategories(k, {"BAKKAL'IN YERİ"});
    ScriptedSeam seam;
    FakeList list;
    EntryScreen screen(k, list);
    chooseCategory(&screen, "BAKKAL'IN YERİ");

    // value number -> typed, stored
    const QList<std::tuple<int, QString, QString>> cases = {
        {2, "ali'nin \"yeri\"", "ALİ'NİN \"YERİ\""},
        {3, "ılık şöğüç", "ILIK ŞÖĞÜÇ"},
        {4, QString(40000, 'a'), QString(40000, 'A')},
        {11, "türkiye", "TÜRKİYE"},
        {12, "istanbul", "İSTANBUL"},
        {13, " şişli ", " ŞİŞLİ "},
        {14, "34000", "34000"},
        {15, "Ali.Veli@Firmam.com", "Ali.Veli@Firmam.com"},
        {16, "www.firmam.com/iletisim", "www.firmam.com/iletisim"},
        {17, "çiğdem sk. no:5\nkat 2", "ÇİĞDEM SK. NO:5\nKAT 2"},
    };
    for (const auto& [n, typed, stored] : cases) {
        // Value kValueCount is the address, which lives in the plain text box rather than a line
        // box.
        if (n == kValueCount)
            address(&screen)->setPlainText(typed);
        else
            line(&screen, n)->setText(typed);
    }
    screen.save();

    QCOMPARE(seam.messages.size(), 1);
    const QList<QStringList> rows = records(k);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0], QString("BAKKAL'IN YERİ"));
    for (const auto& [n, typed, stored] : cases)
        QCOMPARE(rows[0][n - 1], stored);
    // Saving a company with an e-mail also stores that address under the record's category name.
    QCOMPARE(mailAddresses(), QList<QStringList>({{"BAKKAL'IN YERİ", "Ali.Veli@Firmam.com"}}));
}

void TestEntry::answerNoWritesNothingAndKeepsFields()
{
    QFETCH(Kind, kind);
    ProgramFolder folder;
    const RecordKind& k = recordKind(kind);
    addCategories(k, {"OTEL"});
    ScriptedSeam seam;
    // The only scripted answer is No, so the first question is refused.
    seam.answers = {seam::Answer::No};
    FakeList list;
    EntryScreen screen(k, list);
    chooseCategory(&screen, "OTEL");
    line(&screen, 2)->setText("Deniz");
    line(&screen, 15)->setText("deniz@otel.com");
    address(&screen)->setPlainText("liman yolu");

    screen.save();

    QCOMPARE(seam.messages.size(), 1);
    QVERIFY(records(k).isEmpty());
    QVERIFY(mailGroups().isEmpty());
    QVERIFY(mailAddresses().isEmpty());
    QCOMPARE(line(&screen, 2)->text(), QString("Deniz"));
    QCOMPARE(line(&screen, 15)->text(), QString("deniz@otel.com"));
    QCOMPARE(address(&screen)->toPlainText(), QString("liman yolu"));
    QCOMPARE(combo(&screen)->currentText(), QString("OTEL"));

    // Saying Yes afterwards stores what was kept.
    screen.save();
    QCOMPARE(records(k).size(), 1);
    QCOMPARE(records(k)[0][1], QString("DENİZ"));
}

// Drives the person entry screen by keys while it is shown modally.
static void driveKeys(QDialog* d, const RecordKind& k)
{
    showActive(d);
    chooseCategory(d, "AİLE");

    // Enter moves on in tab order, also out of the address box.
    const QList<std::pair<QString, QString>> moves = {{"Combo1", "Text2"},
                                                      {"Text2", "Text3"},
                                                      {"Text15", "Text16"},
                                                      {"Text16", "Text17"},
                                                      {"Text17", "Button1"}};
    for (const auto& [from, to] : moves) {
        auto* w = d->findChild<QWidget*>(from);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), to);
    }
    QVERIFY(records(k).isEmpty());  // Enter on the way saved nothing

    // A typed double quote never reaches the field.
    line(d, 2)->clear();
    address(d)->clear();
    // On the person screen the typed quote is dropped, so "ay\"se" arrives as "ayse".
    QTest::keyClicks(line(d, 2), "ay\"se");
    QCOMPARE(line(d, 2)->text(), QString("ayse"));

    // F2 from any box saves.
    QTest::keyClick(line(d, 12), Qt::Key_F2);
    const QList<QStringList> rows = records(k);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][1], QString("AYSE"));

    // Enter on the focused save button saves too, and the next record
    // starts in Text2.
    line(d, 2)->setText("fatma");
    d->findChild<QPushButton*>("Button1")->setFocus();
    QTest::keyClick(d->findChild<QPushButton*>("Button1"), Qt::Key_Return);
    QCOMPARE(records(k).size(), 2);
    QCOMPARE(QApplication::focusWidget(), line(d, 2));

    // Esc closes.
    QTest::keyClick(line(d, 3), Qt::Key_Escape);
    QVERIFY(!d->isVisible());
}

void TestEntry::keysEnterQuoteF2Esc()
{
    ProgramFolder folder;
    const RecordKind& k = person();
    addCategories(k, {"AİLE"});
    ScriptedSeam seam;
    FakeList list;
    bool ran = false;
    seam.modalHandlers.push_back([&](QDialog* d) {
        ran = true;
        driveKeys(d, k);
        return d->result();
    });
    // Opens the person entry screen modally, and the handler above drives it.
    openEntryScreen(k, list);
    // A failure inside driveKeys returns only from the handler, so the test stops here itself.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(ran);
    QCOMPARE(seam.modalShown, QList<QString>({"Form7"}));
    // The list is reloaded once for each of the two saves made in driveKeys.
    QCOMPARE(list.reloads, 2);
}

void TestEntry::storeFailureKeepsInput()
{
    ProgramFolder folder;
    const RecordKind& k = company();
    addCategories(k, {"OTEL"});
    ScriptedSeam seam;
    FakeList list;
    EntryScreen screen(k, list);
    chooseCategory(&screen, "OTEL");
    line(&screen, 2)->setText("deniz otel");
    line(&screen, 15)->setText("a@b.c");
    // The file is hidden before saving, so the save fails only after the question has been
    // answered.
    hideFile(folder.file("firmalar.mdb"));

    screen.save();

    QCOMPARE(seam.messages.size(), 2);  // the question, then the failure; nothing after it
    QCOMPARE(seam.messages[1].title, QString("HATA"));
    QCOMPARE(seam.messages[1].icon, seam::Icon::Critical);
    QCOMPARE(line(&screen, 2)->text(), QString("deniz otel"));
    QCOMPARE(list.reloads, 0);
    // The failed save adds no mail address, even though an e-mail was typed.
    QVERIFY(mailGroups().isEmpty() && mailAddresses().isEmpty());

    // Once the file is back, the same input saves.
    QVERIFY(QFile::rename(folder.file("firmalar.mdb.away"), folder.file("firmalar.mdb")));
    screen.save();
    QCOMPARE(records(k).size(), 1);
    QCOMPARE(records(k)[0][1], QString("DENİZ OTEL"));
}

// The company entry screen's category loader stops silently with an empty
// box; the person entry screen reports the failure. Neither screen is lost.
void TestEntry::categoryLoadFailure()
{
    QFETCH(Kind, kind);
    ProgramFolder folder;
    const RecordKind& k = recordKind(kind);
    addCategories(k, {"OTEL"});
    ScriptedSeam seam;
    FakeList list;
    // The file is hidden before the screen is built, because the screen loads its categories as it
    // is constructed.
    hideFile(folder.file("firmalar.mdb"));
    EntryScreen screen(k, list);
    QCOMPARE(combo(&screen)->count(), 0);
    if (kind == Kind::Company) {
        QVERIFY(seam.messages.isEmpty());
    } else {
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].title, QString("HATA"));
    }
}

void TestEntry::categoryAddedElsewhereAppearsOnNextOpening()
{
    ProgramFolder folder;
    const RecordKind& k = company();
    addCategories(k, {"OTEL"});
    ScriptedSeam seam;
    FakeList list;
    QStringList seen;
    // Records each opening's item count and last item. The first opening sees only OTEL, and the
    // second also sees the category added between them.
    auto look = [&](QDialog* d) {
        QComboBox* c = combo(d);
        seen.append(QString::number(c->count()) + ":" + c->itemText(c->count() - 1));
        return 0;
    };
    // One handler is queued for each of the two modal openings.
    seam.modalHandlers = {look, look};
    openEntryScreen(k, list);
    {
        // The category screen is scoped so it is gone before the next opening. Its add stores
        // "yayıncı" folded as YAYINCI.
        CategoryScreen categories(k);
        categories.findChild<QLineEdit*>("Text1")->setText("yayıncı");
        categories.add();
    }
    openEntryScreen(k, list);
    QCOMPARE(seen, QStringList({"1:OTEL", "2:YAYINCI"}));
}

void TestEntry::categoryOnlyRecordThroughTheList()
{
    ProgramFolder folder;
    const RecordKind& k = company();
    addCategories(k, {"OTEL"});
    ScriptedSeam seam;
    ListScreen list(k);
    list.load();
    QCOMPARE(list.rows().size(), 0);

    QStringList seen;
    // The handlers run in the order the list opens its dialogs: entry (Form2), details (Form5),
    // then edit (Form4), as checked further down.
    seam.modalHandlers.push_back([&](QDialog* d) {  // entry: category only, F2
        chooseCategory(d, "OTEL");
        QTest::keyClick(line(d, 2), Qt::Key_F2);
        return 0;
    });
    seam.modalHandlers.push_back([&](QDialog* d) {  // details
        seen.append(combo(d)->currentText());
        for (int n = 2; n < kValueCount; ++n)
            seen.append(line(d, n)->text());
        seen.append(address(d)->toPlainText());
        return 0;
    });
    seam.modalHandlers.push_back([&](QDialog* d) {  // edit: a name added
        line(d, 2)->setText("deniz");
        QTest::keyClick(line(d, 2), Qt::Key_F2);
        return d->result();
    });

    // Opens the entry screen, whose handler saves a record with only a category. The list then
    // reloads and shows the new row.
    list.addRecord();
    QCOMPARE(list.rows().size(), 1);  // listed right after the save
    list.searchBox()->setText("otel");
    list.DetayliAra();
    // The search covers the category value too, so "otel" finds a record whose other values are
    // empty.
    QCOMPARE(list.rows().size(), 1);  // found by its category
    list.showDetails();
    QCOMPARE(seen, emptyValues("OTEL"));
    list.editSelected();
    QCOMPARE(seam.modalShown, QList<QString>({"Form2", "Form5", "Form4"}));
    QStringList expected = emptyValues("OTEL");
    expected[1] = "DENİZ";
    QCOMPARE(records(k).size(), 1);
    QCOMPARE(records(k)[0].mid(0, kValueCount), expected);
    QCOMPARE(list.rows()[0].mid(0, kValueCount), expected);
}

QTEST_MAIN(TestEntry)
#include "tst_entry.moc"
