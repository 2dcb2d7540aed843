// The record edit screens (Form4, Form9) on real database files.

#include "Controls.h"
#include "ProgramFolder.h"
#include "RecordScreensSupport.h"
#include "ScriptedSeam.h"
#include "screens/EditScreen.h"
#include "screens/ListScreen.h"
#include "screens/ScreenActions.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace screens;

// Registers screens::Kind with the meta-type system so that keysByKind_data can declare a Kind
// column and QFETCH can read it back.
Q_DECLARE_METATYPE(screens::Kind)

namespace {

// Replaces the whole contents of the box. ASCII characters go through key clicks, so the box's own
// key handling applies to them. Other characters are inserted directly. For example, in "ılık" the
// two 'ı' are inserted and 'l' and 'k' are clicked.
void retype(QLineEdit* box, const QString& text)
{
    box->selectAll();
    // Deleting the selection first means the typed text replaces the old value instead of being
    // added to it.
    QTest::keyClick(box, Qt::Key_Delete);
    // Qt Test types ASCII only; other letters arrive as the input method would.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClicks(box, QString(c));
        else
            box->insert(QString(c));
    }
}

// Fills the company edit screen from the list, checks the copy, changes a
// few values by keys and saves with F2.
void editByKeys(QDialog* d, const QStringList& row, bool* visibleAfter)
{
    // The dialog must be shown and active before key clicks can reach its focused boxes.
    showActive(d);
    QCOMPARE(d->objectName(), QString("Form4"));
    QCOMPARE(combo(d)->currentText(), row[0]);
    // Value n sits at index n-1 of the list row. The combo holds value 1 (row[0]) and the address
    // box holds the last value, so only the values in between are line boxes.
    for (int n = 2; n < kValueCount; ++n)
        QCOMPARE(line(d, n)->text(), row[n - 1]);
    QCOMPARE(address(d)->toPlainText(), row[kValueCount - 1]);

    // Typed by keys, the double quote stays in the company box. In keysByKind the person screen
    // drops it.
    retype(line(d, 2), "ali'nin \"yeri\"");  // the company screen keeps the double quote
    retype(line(d, 3), "ılık");
    retype(line(d, 12), "istanbul");
    retype(line(d, 15), "Ali@Firmam.com");
    retype(line(d, 16), "www.firmam.com/iletisim");
    address(d)->setPlainText("çiğdem sk.\nno 5");
    // F2 pressed in any box saves. visibleAfter then records whether the save closed the dialog.
    QTest::keyClick(line(d, 12), Qt::Key_F2);
    *visibleAfter = d->isVisible();
}

}  // namespace

class TestEdit : public QObject {
    Q_OBJECT
private slots:
    void editChangesExactlyTheSelectedRow();
    void deletedCategoryIsKept();
    void keysByKind_data();
    void keysByKind();
    void failureKeepsTheScreenAndInput();
};

void TestEdit::editChangesExactlyTheSelectedRow()
{
    ProgramFolder folder;
    QVERIFY(folder.ok());
    const RecordKind& k = company();
    addCategories(k, {"LOKANTA", "OTEL"});
    // A value longer than a text box holds by default comes back whole.
    for (const char* name : {"DENİZ", "DENİZ YILDIZI"}) {
        QStringList v = sampleValues("OTEL", name);
        v[4] = QString(40000, QLatin1Char('5'));
        addRecord(k, v);
    }
    // Two more records that must stay out of the result: the LOKANTA one fails the category filter
    // and KUM fails the search. This leaves two rows at the check below.
    addRecord(k, sampleValues("LOKANTA", "DENİZ"));
    addRecord(k, sampleValues("OTEL", "KUM"));
    const QList<QStringList> before = records(k);

    ScriptedSeam seam;
    ListScreen list(k);
    list.load();
    list.categoryBox()->setCurrentIndex(list.categoryBox()->findText("OTEL"));
    list.searchBox()->setText("deniz");
    list.DetayliAra();
    QCOMPARE(list.rows().size(), 2);
    // Picks the second of the two DENİZ rows, so the edit must not fall on the first matching row.
    list.selectRow(1);
    const QStringList chosen = list.selectedRow();

    bool visibleAfter = true;
    // Runs when the list opens the edit screen modally. Returning d->result() hands the save
    // outcome back as the dialog's result.
    seam.modalHandlers.push_back([&](QDialog* d) {
        editByKeys(d, chosen, &visibleAfter);
        return d->result();
    });
    list.editSelected();
    // A failed QCOMPARE inside editByKeys returns only from that helper and the lambda, so the
    // test has to stop here itself.
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(seam.modalShown, QList<QString>({"Form4"}));
    QVERIFY(!visibleAfter);
    // An edit shows no confirmation question, so the success notice is the only message.
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].text, QString("FİRMA BİLGİLERİ GÜNCELLENDİ."));
    QCOMPARE(seam.messages[0].title, QString("GÜNCELLENDİ"));
    QCOMPARE(seam.messages[0].icon, seam::Icon::Information);

    // Exactly the chosen row changed, every value as the screen's rules give.
    QStringList expected = chosen;
    // Saved values are upper-cased by Turkish rules, so i becomes İ and ı becomes I. The e-mail
    // and web values (indices 14 and 15) are stored as typed, and the address keeps its line
    // break.
    expected[1] = "ALİ'NİN \"YERİ\"";
    expected[2] = "ILIK";
    expected[11] = "İSTANBUL";
    expected[14] = "Ali@Firmam.com";
    expected[15] = "www.firmam.com/iletisim";
    expected[16] = "ÇİĞDEM SK.\nNO 5";
    // Index 18 is the change counter, which each save raises by one. Index 17 is the key that
    // identifies the row below.
    expected[18] = QString::number(chosen[18].toInt() + 1);
    QList<QStringList> after = before;
    for (QStringList& r : after)
        if (r[17] == chosen[17])
            r = expected;
    // Comparing the whole table proves that the other DENİZ row, with its long value, is
    // untouched.
    QCOMPARE(records(k), after);

    // The list was reloaded with its category and search kept and shows the
    // change.
    QCOMPARE(list.categoryBox()->currentText(), QString("OTEL"));
    QCOMPARE(list.searchBox()->text(), QString("deniz"));
    QCOMPARE(list.rows().size(), 2);
    QVERIFY(list.rows().contains(expected));
    // Only the edited row now holds İSTANBUL, which is also the Turkish fold of "istanbul".
    list.searchBox()->setText("istanbul");
    list.DetayliAra();
    QCOMPARE(list.rows(), QList<QStringList>({expected}));
}

void TestEdit::deletedCategoryIsKept()
{
    ProgramFolder folder;
    const RecordKind& k = person();
    // The record's category ESKİ DOSTLAR is not among the stored categories.
    addCategories(k, {"AİLE", "İŞ"});
    const QStringList row = addRecord(k, sampleValues("ESKİ DOSTLAR", "AHMET"));
    ScriptedSeam seam;
    FakeList list;
    EditScreen screen(k, list);
    screen.fillFrom(row);

    QCOMPARE(combo(&screen)->currentText(), QString("ESKİ DOSTLAR"));
    // The count of 3 is the two stored categories plus the record's own category, which the screen
    // adds so that it can show it.
    QCOMPARE(combo(&screen)->count(), 3);
    line(&screen, 3)->setText("yılmaz");
    screen.BilgiDuzenle();

    const QList<QStringList> rows = records(k);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0], QString("ESKİ DOSTLAR"));
    QCOMPARE(rows[0][2], QString("YILMAZ"));
    QCOMPARE(list.reloads, 1);
    QCOMPARE(seam.lastText(), QString("KİŞİ BİLGİLERİ GÜNCELLENDİ."));

    // Another category can still be chosen.
    EditScreen again(k, list);
    // The new screen is filled from the row as read back after the first save, not from the
    // original row.
    again.fillFrom(records(k)[0]);
    combo(&again)->setCurrentIndex(combo(&again)->findText("İŞ"));
    again.BilgiDuzenle();
    QCOMPARE(records(k)[0][0], QString("İŞ"));
}

void TestEdit::keysByKind_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("enterMoves");
    QTest::addColumn<QString>("typed");
    // The company screen keeps a typed double quote and does not move on with Enter. The person
    // screen drops the quote, so "a\"b" arrives as "ab", and Enter moves the focus to the next
    // box.
    QTest::newRow("company") << Kind::Company << false << "a\"b";
    QTest::newRow("person") << Kind::Person << true << "ab";
}

void TestEdit::keysByKind()
{
    QFETCH(Kind, kind);
    QFETCH(bool, enterMoves);
    QFETCH(QString, typed);
    ProgramFolder folder;
    const RecordKind& k = recordKind(kind);
    addCategories(k, {"A"});
    const QStringList row = addRecord(k, sampleValues("A", "X"));
    ScriptedSeam seam;
    FakeList list;
    EditScreen screen(k, list);
    screen.fillFrom(row);
    showActive(&screen);

    line(&screen, 4)->setFocus();
    QTest::keyClick(line(&screen, 4), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), enterMoves ? line(&screen, 5) : line(&screen, 4));
    QVERIFY(screen.isVisible());  // Enter never saves
    // After Enter the stored row is unchanged, field for field.
    QCOMPARE(records(k)[0], row);

    line(&screen, 2)->clear();
    QTest::keyClicks(line(&screen, 2), "a\"b");
    QCOMPARE(line(&screen, 2)->text(), typed);

    QTest::keyClick(line(&screen, 9), Qt::Key_F2);
    QVERIFY(!screen.isVisible());
    // The stored name is the typed text upper-cased, giving "A\"B" for company and "AB" for
    // person.
    QCOMPARE(records(k)[0][1], typed.toUpper());

    EditScreen second(k, list);
    second.fillFrom(records(k)[0]);
    showActive(&second);
    // Esc closes the dialog without saving, which the Rejected result shows.
    QTest::keyClick(line(&second, 9), Qt::Key_Escape);
    QVERIFY(!second.isVisible());
    QCOMPARE(second.result(), int(QDialog::Rejected));
}

void TestEdit::failureKeepsTheScreenAndInput()
{
    ProgramFolder folder;
    const RecordKind& k = company();
    addCategories(k, {"OTEL"});
    const QStringList row = addRecord(k, sampleValues("OTEL", "DENİZ"));
    addRecord(k, sampleValues("OTEL", "KUM"));
    ScriptedSeam seam;
    FakeList list;
    EditScreen screen(k, list);
    screen.fillFrom(row);
    screen.show();
    line(&screen, 2)->setText("yeni ad");

    // The file is unreachable.
    hideFile(folder.file("firmalar.mdb"));
    // The failed save reports HATA, keeps the screen open with its input and does not reload the
    // list.
    screen.BilgiDuzenle();
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].title, QString("HATA"));
    QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
    QVERIFY(screen.isVisible());
    QCOMPARE(line(&screen, 2)->text(), QString("yeni ad"));
    QCOMPARE(list.reloads, 0);
    QVERIFY(QFile::rename(folder.file("firmalar.mdb.away"), folder.file("firmalar.mdb")));

    // The record went away meanwhile: nothing is written and that is told.
    store::execute(k.remove, {row[17], row[18]});
    // Taken after the delete, so the check below shows that the next save wrote nothing at all.
    const QList<QStringList> rest = records(k);
    screen.BilgiDuzenle();
    QCOMPARE(seam.messages.size(), 2);
    QCOMPARE(seam.messages[1].title, QString("HATA"));
    QVERIFY(screen.isVisible());
    QCOMPARE(records(k), rest);
    QCOMPARE(list.reloads, 0);
}

QTEST_MAIN(TestEdit)
#include "tst_edit.moc"
