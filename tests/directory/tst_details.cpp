// The record details screens (Form5, Form10) on real database files.

#include "Controls.h"
#include "ProgramFolder.h"
#include "RecordScreensSupport.h"
#include "ScriptedSeam.h"
#include "screens/DetailsScreen.h"
#include "screens/EditScreen.h"
#include "screens/ListScreen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

using namespace screens;

namespace {

// The caption of the label that stands right above a box.
QString labelAbove(QWidget* screen, QWidget* box)
{
    // Looks for the first label whose buddy is the box and returns its text only when it sits just
    // above the box: its bottom is at or above the box's top, the gap is under 10 pixels, and both
    // share the same left x. A misplaced buddy yields a marker that makes the caller's comparison
    // fail, and a box with no buddy label yields an empty string.
    for (QLabel* l : screen->findChildren<QLabel*>())
        if (l->buddy() == box) {
            const bool above = l->geometry().bottom() <= box->geometry().top() &&
                               box->geometry().top() - l->geometry().bottom() < 10 &&
                               l->x() == box->x();
            return above ? l->text() : QStringLiteral("<not above>");
        }
    return QString();
}

}  // namespace

// Each test creates its own ProgramFolder first, then adds categories and records through the
// support helpers before it opens a screen.
class TestDetails : public QObject {
    Q_OBJECT
private slots:
    void personDetailsFromTheList();
    void nameOnlyRecordShowsEmptyBoxes();
    void boxesAreLockedAndSelectOnFocus();
    void longAddressScrolls();
    void longValuesShowTheirBeginning();
};

// The list opens the details screen modally, so the scripted seam's handler reads the dialog while
// it is shown and returns 0. The comparisons below check what it saw once showDetails returns.
void TestDetails::personDetailsFromTheList()
{
    ProgramFolder folder;
    QVERIFY(folder.ok());
    const RecordKind& k = person();
    addCategories(k, {"AİLE"});
    QStringList values = sampleValues("AİLE", "X");
    // Index 0 holds the category, so box n shows values[n - 1]; box 2 shows "AYŞE".
    values[1] = "AYŞE";
    values[2] = "YILMAZ";
    values[3] = "12345678901";
    addRecord(k, values);

    ScriptedSeam seam;
    ListScreen list(k);
    list.load();
    QCOMPARE(list.rows().size(), 1);
    QStringList shownLabels, shownValues;
    QString form, category;
    seam.modalHandlers.push_back([&](QDialog* d) {
        form = d->objectName() + "|" + d->windowTitle() + "|" +
               d->findChild<QLabel*>("Label7")->text();
        category = d->findChild<QComboBox*>("Combo1")->currentText();
        // Boxes 2 to kValueCount - 1 are line boxes; the last value sits in the address box, read
        // after the loop.
        for (int n = 2; n < kValueCount; ++n) {
            shownLabels.append(labelAbove(d, line(d, n)));
            shownValues.append(line(d, n)->text());
        }
        shownLabels.append(labelAbove(d, address(d)));
        shownValues.append(address(d)->toPlainText());
        return 0;
    });
    list.showDetails();

    QCOMPARE(form, QString("Form10|KİŞİ DETAYLARI|KİŞİ DETAYLARI"));
    QCOMPARE(category, QString("AİLE"));
    QCOMPARE(shownLabels.mid(0, 3), QStringList({"KİŞİ ADI", "SOYADI", "TC KİMLİK"}));
    QStringList expectedLabels;
    // One expected caption per shown box, the address included, in the same order as shownLabels
    // was filled.
    for (int n = 2; n <= kValueCount; ++n)
        expectedLabels.append(k.label(n));
    QCOMPARE(shownLabels, expectedLabels);
    // The category is left out here because it is checked through the combo box instead.
    QCOMPARE(shownValues, values.mid(1));
    QVERIFY(seam.messages.isEmpty());
}

void TestDetails::nameOnlyRecordShowsEmptyBoxes()
{
    ProgramFolder folder;
    const RecordKind& k = company();
    addCategories(k, {"ZEYTİN", "OTEL", "ANKARA"});
    // Category, name, then kValueCount - 2 empty strings, which makes kValueCount values in all.
    QStringList values{"OTEL", "DENİZ"};
    for (int n = 3; n <= kValueCount; ++n)
        values.append(QString());
    const QStringList row = addRecord(k, values);
    FakeList list;
    // The opener sits at the top-left corner, so a screen placed over its parent would fail the
    // centring check below.
    QWidget opener;  // a small window in a corner, as the list could be
    opener.setGeometry(0, 0, 200, 150);
    opener.show();
    DetailsScreen screen(k, list, &opener);
    screen.fill(row);
    screen.show();

    // Centred on the screen, not over the window that opened it.
    const QPoint middle = screen.screen()->availableGeometry().center();
    // The check allows up to 10 pixels of Manhattan distance from the centre of the available
    // area.
    QVERIFY2((screen.frameGeometry().center() - middle).manhattanLength() <= 10,
             qPrintable(QStringLiteral("%1,%2")
                            .arg(screen.frameGeometry().center().x())
                            .arg(screen.frameGeometry().center().y())));
    // The categories in the order the store returns them.
    QComboBox* c = screen.findChild<QComboBox*>("Combo1");
    QStringList offered;
    for (int i = 0; i < c->count(); ++i)
        offered.append(c->itemText(i));
    // The categories were added in an unsorted order, and the same order is expected back.
    QCOMPARE(offered, QStringList({"ZEYTİN", "OTEL", "ANKARA"}));

    QCOMPARE(screen.objectName(), QString("Form5"));
    QCOMPARE(screen.findChild<QLabel*>("Label7")->text(), QString("FİRMA  DETAYLARI"));
    QCOMPARE(screen.findChild<QComboBox*>("Combo1")->currentText(), QString("OTEL"));
    QCOMPARE(line(&screen, 2)->text(), QString("DENİZ"));
    for (int n = 3; n < kValueCount; ++n)
        QCOMPARE(line(&screen, n)->text(), QString());
    QCOMPARE(address(&screen)->toPlainText(), QString());
    QVERIFY(!screen.findChild<QWidget*>("Button1"));
    QCOMPARE(screen.findChild<QWidget*>("Button7")->property("text").toString(),
             QString("KAPAT -ESC-"));
}

// For boxes 2, 12 and 15, focusing must select the whole value. Typing and Backspace must then
// leave the text unchanged, which shows the boxes accept no edits.
void TestDetails::boxesAreLockedAndSelectOnFocus()
{
    ProgramFolder folder;
    const RecordKind& k = company();
    addCategories(k, {"OTEL"});
    const QStringList row = addRecord(k, sampleValues("OTEL", "DENİZ"));
    ScriptedSeam seam;
    FakeList list;
    DetailsScreen screen(k, list);
    screen.fill(row);
    showActive(&screen);

    for (int n : {2, 12, 15}) {
        line(&screen, n)->setFocus();
        QCOMPARE(line(&screen, n)->selectedText(), row[n - 1]);
        QTest::keyClicks(line(&screen, n), "abc");
        QTest::keyClick(line(&screen, n), Qt::Key_Backspace);
        QCOMPARE(line(&screen, n)->text(), row[n - 1]);
    }
    address(&screen)->setFocus();
    QCOMPARE(address(&screen)->textCursor().selectedText(), row[16]);
    QTest::keyClicks(address(&screen), "abc");
    QTest::keyClick(address(&screen), Qt::Key_Return);
    QCOMPARE(address(&screen)->toPlainText(), row[16]);

    // Another category chosen in the box and F2 pressed: nothing is written.
    screen.findChild<QComboBox*>("Combo1")->setCurrentIndex(-1);
    QTest::keyClick(line(&screen, 2), Qt::Key_F2);
    QTest::keyClick(line(&screen, 2), Qt::Key_Escape);
    QVERIFY(!screen.isVisible());
    QCOMPARE(records(k), QList<QStringList>({row}));
    QCOMPARE(list.reloads, 0);
    QVERIFY(seam.messages.isEmpty());
}

// The address is given 12 lines joined by '\n'. One text block per line and a scroll range above 0
// show that the lines overflow the box and scroll.
void TestDetails::longAddressScrolls()
{
    ProgramFolder folder;
    const RecordKind& k = person();
    QStringList values = sampleValues("AİLE", "X");
    QStringList lines;
    for (int i = 1; i <= 12; ++i)
        lines.append(QStringLiteral("SATIR %1").arg(i));
    values[16] = lines.join('\n');
    const QStringList row = addRecord(k, values);
    FakeList list;
    DetailsScreen screen(k, list);
    screen.fill(row);
    screen.show();

    QCOMPARE(address(&screen)->toPlainText(), values[16]);
    QCOMPARE(address(&screen)->document()->blockCount(), 12);
    QVERIFY(address(&screen)->verticalScrollBar()->maximum() > 0);
}

// The beginning of a value is in view when the box's cursor is at position
// 0 and lies inside the box (a line box keeps its cursor in view).
bool beginningShown(QLineEdit* box)
{
    // Asks the input method for the cursor rectangle. The centre of that rectangle must lie in the
    // first quarter of the width; for a 200-pixel box, that means x from 0 to 49.
    const QRect r = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return box->cursorPosition() == 0 && r.center().x() >= 0 && r.center().x() < box->width() / 4;
}

// Values far longer than their boxes: the details and edit screens open with
// each box showing how its value begins, and a details box still does after
// it takes the focus (its whole text selected).
void TestDetails::longValuesShowTheirBeginning()
{
    // Each line value is "İSTANBUL n ", then 200 'Ç' characters, then " SON", far wider than any
    // box. The last value is replaced with 30 address lines.
    ProgramFolder folder;
    const RecordKind& k = company();
    addCategories(k, {"OTEL"});
    QStringList values{"OTEL"};
    for (int n = 2; n <= kValueCount; ++n)
        values.append(QStringLiteral("İSTANBUL %1 ").arg(n) + QString(200, QChar(u'Ç')) + " SON");
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines.append(QStringLiteral("SATIR %1").arg(i));
    values[kValueCount - 1] = lines.join('\n');
    const QStringList row = addRecord(k, values);
    ScriptedSeam seam;
    FakeList list;

    DetailsScreen details(k, list);
    details.fill(row);
    showActive(&details);
    EditScreen edit(k, list);
    edit.fillFrom(row);
    showActive(&edit);
    // The same checks run on both screens, each filled from the same stored row.
    for (QDialog* screen : {static_cast<QDialog*>(&details), static_cast<QDialog*>(&edit)}) {
        for (int n = 2; n < kValueCount; ++n) {
            QCOMPARE(line(screen, n)->text(), values[n - 1]);
            QVERIFY2(beginningShown(line(screen, n)),
                     qPrintable(screen->objectName() + QString::number(n)));
        }
        QCOMPARE(address(screen)->verticalScrollBar()->value(), 0);
    }
    // The edit screen was shown last, so the details screen is made active again before its boxes
    // take the focus.
    showActive(&details);
    for (int n : {2, 12, 16}) {
        line(&details, n)->setFocus();
        QCoreApplication::processEvents();  // the queued selection after the focus
        QCOMPARE(line(&details, n)->selectedText(), values[n - 1]);
        QVERIFY(beginningShown(line(&details, n)));
    }
    address(&details)->setFocus();
    QCoreApplication::processEvents();
    // Only the lengths are compared, because QTextCursor::selectedText returns U+2029 paragraph
    // separators where the text has '\n'.
    QCOMPARE(address(&details)->textCursor().selectedText().size(), values[16].size());
    QCOMPARE(address(&details)->verticalScrollBar()->value(), 0);
}

// QTEST_MAIN creates the application object and runs each private slot in the order it is
// declared.
QTEST_MAIN(TestDetails)
#include "tst_details.moc"
