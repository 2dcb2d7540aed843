// The main window: its start, its captions, the person list it opens with
// F6, the function keys while a modal screen is open, the refused close box
// and the safe exit.
#include "Controls.h"
#include "ProgramFolder.h"
#include "ScriptedSeam.h"
#include "screens/ListScreen.h"
#include "screens/RecordKind.h"
#include "shell/MainWindow.h"
#include "store/Store.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Builds the 17 values a company or person insert takes, with only category and name filled.
QStringList record(const QString& category, const QString& name)
{
    QStringList v(17, QString(u""_s));
    v[0] = category;
    v[1] = name;
    return v;
}

// Adds GIDA and BİLİŞİM as categories of both kinds, plus two companies and one person, AYŞE in
// GIDA.
void fill()
{
    for (const QString& c : {u"GIDA"_s, u"BİLİŞİM"_s}) {
        store::execute(store::Sql::CompanyCategoryAdd, {c});
        store::execute(store::Sql::PersonCategoryAdd, {c});
    }
    store::execute(store::Sql::CompanyInsert, record(u"GIDA"_s, u"EKMEKÇİ"_s));
    store::execute(store::Sql::CompanyInsert, record(u"BİLİŞİM"_s, u"YAZILIMCI"_s));
    store::execute(store::Sql::PersonInsert, record(u"GIDA"_s, u"AYŞE"_s));
}

// The created window is cast to MainWindow and owned by the unique_ptr, so each test's window is
// destroyed when the test returns.
std::unique_ptr<shell::MainWindow> openMainWindow()
{
    std::unique_ptr<shell::MainWindow> w(
        static_cast<shell::MainWindow*>(shell::createMainWindow()));
    w->show();
    return w;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { seam::setProgramTitle(u"VELMORA"_s); }

    // The window opens listing every company with "TÜMÜ" chosen, and carries
    // the captions of its buttons.
    void startAndCaptions()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        fill();
        auto w = openMainWindow();
        QCOMPARE(w->objectName(), u"Form1"_s);
        QCOMPARE(w->windowTitle(), u"VELMORA"_s);
        QCOMPARE(w->rows().size(), 2);
        // YAZILIMCI, under BİLİŞİM, is expected before EKMEKÇİ, under GIDA.
        QCOMPARE(w->rows().at(0).at(1), u"YAZILIMCI"_s);  // BİLİŞİM before GIDA
        QComboBox* combo = child<QComboBox>(w.get(), u"Combo1"_s);
        QCOMPARE(combo->currentText(), u"TÜMÜ"_s);
        // The three entries are TÜMÜ plus the two categories added by fill.
        QCOMPARE(combo->count(), 3);
        QCOMPARE(child<QLabel>(w.get(), u"Label1"_s)->text(), u"Bulunan Firma Sayısı: 2"_s);
        QCOMPARE(child<QLabel>(w.get(), u"Label2"_s)->text(), u"FİRMA ARABUL (Tüm Bilgiler)"_s);
        const QList<std::pair<QString, QString>> captions = {
            {u"Button1"_s, u"FİRMA EKLE -F2-"_s},    {u"Button2"_s, u"KİŞİ REHBERİ -F6-"_s},
            {u"Button3"_s, u"FİRMA SİL -F3-"_s},     {u"Button4"_s, u"ARAÇLAR -F7-"_s},
            {u"Button5"_s, u"FİRMA DÜZENLE -F4-"_s}, {u"Button6"_s, u"KATEGORİ EKLE -F5-"_s},
            {u"Button7"_s, u"GÜVENLİ ÇIKIŞ"_s},      {u"Button8"_s, u"Ara-Enter"_s},
            {u"Button10"_s, u"EXCEL'E AKTAR"_s}};
        for (const auto& [name, caption] : captions)
            QCOMPARE(child<QPushButton>(w.get(), name)->text(), caption);
        QVERIFY(seam.messages.isEmpty());
    }

    // The close box is refused with its message, every time.
    void closeBoxRefused()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        auto w = openMainWindow();
        for (int i = 1; i <= 2; ++i) {
            // close() returns false and the window stays shown; each attempt adds exactly one more
            // message.
            QVERIFY(!w->close());
            QVERIFY(w->isVisible());
            QCOMPARE(seam.messages.size(), i);
            QCOMPARE(seam.lastText(), u"LÜTFEN GÜVENLİ ÇIKIŞI KULLANIN."_s);
            QCOMPARE(seam.messages.last().title, u"UYARI"_s);
            QCOMPARE(seam.messages.last().icon, seam::Icon::Information);
        }
        // Esc does not dismiss it either.
        QTest::keyClick(child<QLineEdit>(w.get(), u"Text1"_s), Qt::Key_Escape);
        QVERIFY(w->isVisible());
        QCOMPARE(seam.endCalls, 0);
    }

    // The safe exit asks; No leaves everything as it was, Yes ends the
    // program at once.
    void safeExit()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        fill();
        auto w = openMainWindow();
        child<QLineEdit>(w.get(), u"Text1"_s)->setText(u"ekmek"_s);
        QTest::mouseClick(child<QPushButton>(w.get(), u"Button8"_s), Qt::LeftButton);
        const QList<QStringList> rows = w->rows();
        QCOMPARE(rows.size(), 1);

        // The first click of the exit button is answered No and the second Yes.
        seam.answers = {seam::Answer::No, seam::Answer::Yes};
        QTest::mouseClick(child<QPushButton>(w.get(), u"Button7"_s), Qt::LeftButton);
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text, u"PROGRAMDAN ÇIKMAK İSTEDİĞİNİZE EMİN MİSİNİZ?"_s);
        QCOMPARE(seam.messages[0].title, u"DİKKAT!"_s);
        QCOMPARE(seam.messages[0].icon, seam::Icon::Question);
        QCOMPARE(seam.messages[0].buttons, seam::Buttons::YesNo);
        QCOMPARE(seam.endCalls, 0);
        QVERIFY(w->isVisible());
        // After No, the search result and the typed search text are unchanged.
        QCOMPARE(w->rows(), rows);
        QCOMPARE(child<QLineEdit>(w.get(), u"Text1"_s)->text(), u"ekmek"_s);

        QTest::mouseClick(child<QPushButton>(w.get(), u"Button7"_s), Qt::LeftButton);
        QCOMPARE(seam.endCalls, 1);
        // Yes ends the program through the seam with exit code 0.
        QCOMPARE(seam.lastExitCode, 0);
    }

    // F6 opens the person list modally, whichever control has the focus.
    // While it is open, the function keys belong to it: F3 there deletes a
    // person, and F6 opens nothing more. "ANA MENÜ" closes it.
    void personListAndKeysOfModalScreen()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        fill();
        auto w = openMainWindow();
        bool checked = false;
        // The handler is given each dialog that is shown modally. Dialogs that are not a
        // ListScreen are rejected without checks.
        seam.modalHandlers.push_back([&](QDialog* d) {
            auto* persons = qobject_cast<screens::ListScreen*>(d);
            if (!persons)
                return int(QDialog::Rejected);
            // The checks run inside a lambda because QCOMPARE returns from the function it is in
            // when it fails. This way a failure still reaches the close click below, and the
            // handler still returns a result.
            [&] {
                QCOMPARE(d->objectName(), u"Form6"_s);
                QCOMPARE(persons->rows().size(), 1);
                QCOMPARE(persons->rows().at(0).at(1), u"AYŞE"_s);
                QComboBox* combo = child<QComboBox>(d, u"Combo1"_s);
                QCOMPARE(combo->currentText(), u"TÜMÜ"_s);
                QCOMPARE(combo->count(), 3);
                // The queued No declines the delete prompt that F3 raises, so AYŞE stays.
                seam.answers.push_back(seam::Answer::No);
                QLineEdit* box = child<QLineEdit>(d, u"Text1"_s);
                QTest::keyClick(box, Qt::Key_F3);
                QCOMPARE(seam.lastText(), u"AYŞE KİŞİ SİLİNSİN Mİ?"_s);
                // F6 inside the person list must not open another modal screen; modalShown still
                // holds only Form6.
                QTest::keyClick(box, Qt::Key_F6);
                QCOMPARE(seam.modalShown.size(), 1);
                checked = true;
            }();
            // This button closes the person list, and the handler returns the dialog's result.
            QTest::mouseClick(child<QPushButton>(d, u"Button7"_s), Qt::LeftButton);
            return d->result();
        });
        QLineEdit* search = child<QLineEdit>(w.get(), u"Text1"_s);
        search->setFocus();
        QTest::keyClick(search, Qt::Key_F6);
        QCOMPARE(seam.modalShown, QList<QString>{u"Form6"_s});
        QVERIFY(checked);
        // The empty handler list shows that the one handler was used.
        QVERIFY(seam.modalHandlers.empty());
        // The person list is gone; the main window is as it was.
        QVERIFY(w->findChildren<screens::ListScreen*>().isEmpty());
        QCOMPARE(w->rows().size(), 2);

        // The button does what the key does.
        QTest::mouseClick(child<QPushButton>(w.get(), u"Button2"_s), Qt::LeftButton);
        QCOMPARE(seam.modalShown.size(), 2);
    }

    // Each function key opens what its button opens, on the main window and
    // on the person list, whichever control has the focus; the person list
    // has no F6 and F7.
    void keysOpenTheirScreens_data()
    {
        QTest::addColumn<bool>("onPersonList");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("opens");
        QTest::newRow("main F2") << false << int(Qt::Key_F2) << u"Button1"_s << u"Form2"_s;
        QTest::newRow("main F4") << false << int(Qt::Key_F4) << u"Button5"_s << u"Form4"_s;
        QTest::newRow("main F5") << false << int(Qt::Key_F5) << u"Button6"_s << u"Form3"_s;
        QTest::newRow("main F6") << false << int(Qt::Key_F6) << u"Button2"_s << u"Form6"_s;
        QTest::newRow("main F7") << false << int(Qt::Key_F7) << u"Button4"_s << u"Form12"_s;
        QTest::newRow("person F2") << true << int(Qt::Key_F2) << u"Button1"_s << u"Form7"_s;
        QTest::newRow("person F4") << true << int(Qt::Key_F4) << u"Button5"_s << u"Form9"_s;
        QTest::newRow("person F5") << true << int(Qt::Key_F5) << u"Button6"_s << u"Form8"_s;
        QTest::newRow("person F6") << true << int(Qt::Key_F6) << QString() << QString();
        QTest::newRow("person F7") << true << int(Qt::Key_F7) << QString() << QString();
    }
    void keysOpenTheirScreens()
    {
        QFETCH(bool, onPersonList);
        QFETCH(int, key);
        QFETCH(QString, button);
        QFETCH(QString, opens);
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        fill();
        auto w = openMainWindow();
        QList<QString> shown;
        // press sends the key to the window's combo and records what opened. Where the row names a
        // button, it then clicks that button and expects the same screens.
        const auto press = [&](QWidget* window) {
            seam.modalShown.clear();
            QTest::keyClick(child<QComboBox>(window, u"Combo1"_s), Qt::Key(key));
            shown = seam.modalShown;
            if (!button.isEmpty()) {
                seam.modalShown.clear();
                QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton);
                QCOMPARE(seam.modalShown, shown);
            }
        };
        // For the person list, the key is pressed from inside the handler while the list is open,
        // and the dialog is then rejected.
        if (onPersonList) {
            seam.modalHandlers.push_back([&](QDialog* d) {
                press(d);
                return int(QDialog::Rejected);
            });
            QTest::mouseClick(child<QPushButton>(w.get(), u"Button2"_s), Qt::LeftButton);
            QVERIFY(seam.modalHandlers.empty());
        } else {
            press(w.get());
        }
        // Rows with no expected screen, the person list's F6 and F7, must open nothing at all.
        QCOMPARE(shown, opens.isEmpty() ? QList<QString>() : QList<QString>{opens});
        QVERIFY(seam.messages.isEmpty());
        QCOMPARE(seam.endCalls, 0);
    }

    // The company list's category loader stops silently when the store
    // fails; the failed search before it reports.
    void startWithFailingStore()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        // Without the company database, the start-up search reports one HATA, while the category
        // loader adds nothing and stays silent.
        QVERIFY(QFile::remove(pf.file(u"firmalar.mdb"_s)));
        auto w = openMainWindow();
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].title, u"HATA"_s);
        QCOMPARE(seam.messages[0].text,
                 u"VERİTABANI İŞLEMİ YAPILAMADI.\nVERİTABANI DOSYASI BULUNAMADI."_s);
        QComboBox* combo = child<QComboBox>(w.get(), u"Combo1"_s);
        // Only one entry is left in the combo and nothing is chosen, so currentIndex is -1.
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->currentIndex(), -1);
        QVERIFY(w->rows().isEmpty());
        QVERIFY(w->isVisible());
    }

    // On both list screens: the buttons of one strip share one font size in
    // which every caption of the strip fits; and however small the window is
    // made, every control stays inside it, the list with room for rows.
    void stripFontsAndSmallestSize()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        ScriptedSeam seam;
        fill();
        auto main = openMainWindow();
        screens::ListScreen persons(screens::person());
        persons.show();
        for (QWidget* w : {static_cast<QWidget*>(main.get()), static_cast<QWidget*>(&persons)}) {
            // Maps each strip, the parent widget of its buttons, to the font size of the first
            // button met in it. Passing size as value()'s default makes that first button pass,
            // and later buttons must match it.
            QHash<QWidget*, qreal> sizeOfStrip;
            for (QPushButton* b : w->findChildren<QPushButton*>()) {
                const qreal size = b->font().pointSizeF();
                QVERIFY(size >= 6);
                QVERIFY2(sizeOfStrip.value(b->parentWidget(), size) == size, qPrintable(b->text()));
                sizeOfStrip.insert(b->parentWidget(), size);
                QStyleOptionButton option;
                option.initFrom(b);
                // room is the width of the style's contents rectangle for this button, the space
                // left for the caption inside its frame and margins.
                const int room =
                    b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b).width();
                QVERIFY2(QFontMetricsF(b->font()).horizontalAdvance(b->text()) <= room,
                         qPrintable(b->text()));
            }
            QVERIFY(sizeOfStrip.size() >= 1);

            // Resizing to 60 by 40 is held back by the minimum size, which must be larger than
            // both numbers.
            w->resize(60, 40);
            QVERIFY(w->width() >= w->minimumWidth() && w->minimumWidth() > 60);
            QVERIFY(w->height() >= w->minimumHeight() && w->minimumHeight() > 40);
            // At the minimum size, each named control and every button must lie wholly inside the
            // window's rectangle.
            w->resize(w->minimumSize());
            for (const QString& name : {u"Text1"_s, u"Button8"_s, u"Label1"_s, u"Label2"_s,
                                        u"Combo1"_s, u"ListView1"_s}) {
                QWidget* c = child<QWidget>(w, name);
                const QRect r(c->mapTo(w, QPoint(0, 0)), c->size());
                QVERIFY2(w->rect().contains(r), qPrintable(w->objectName() + u' ' + name));
            }
            for (QPushButton* b : w->findChildren<QPushButton*>()) {
                const QRect r(b->mapTo(w, QPoint(0, 0)), b->size());
                QVERIFY2(w->rect().contains(r), qPrintable(w->objectName() + u' ' + b->text()));
            }
            auto* list = child<QTreeView>(w, u"ListView1"_s);
            // The list's viewport must have room for at least three lines of its own font.
            QVERIFY(list->viewport()->height() >= 3 * list->fontMetrics().height());
        }
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
