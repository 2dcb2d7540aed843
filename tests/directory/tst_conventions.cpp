// The conventions every screen keeps: Enter on a focused button presses it,
// line breaks in the address box by Shift+Enter or Ctrl+Enter only, no typed
// record thrown away without a question, one button font size per window,
// choosers that open in the user's home or the last folder chosen, the
// import screen's summary never over its preview.
#include "Controls.h"
#include "FolderDialog.h"
#include "Keyboard.h"
#include "ProgramFolder.h"
#include "RecordScreensSupport.h"
#include "ScriptedSeam.h"
#include "import/ImportScreen.h"
#include "screens/EditScreen.h"
#include "screens/EntryScreen.h"
#include "FocusFrames.h"
#include "shell/MainWindow.h"
#include "shell/PasswordScreen.h"
#include "shell/ToolsScreen.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace screens;

namespace {

const QString kDiscard = u"GİRİLEN BİLGİLER KAYDEDİLMEDİ. ÇIKILSIN MI?"_s;

void chooseCategory(QWidget* screen, const QString& name)
{
    QComboBox* c = combo(screen);
    c->setCurrentIndex(c->findText(name));
}

// A QFileDialog handler that notes the folder the dialog opened on and
// then either cancels or chooses `path`.
std::function<int(QDialog*)> noteFolder(QString* opened, const QString& path = QString())
{
    return [opened, path](QDialog* d) {
        auto* dialog = static_cast<QFileDialog*>(d);
        *opened = QDir(dialog->directory()).absolutePath();
        if (path.isEmpty()) {
            d->reject();
        } else {
            dialog->setDirectory(QFileInfo(path).absolutePath());
            dialog->selectFile(QFileInfo(path).fileName());
            d->accept();
        }
        return d->result();
    };
}

}  // namespace

class TestConventions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        seam::setProgramTitle(u"VELMORA"_s);
        // As the program starts.
        focus::showFocusAlways(*qApp);
        keyboard::pressButtonsOnEnter(*qApp);
    }

    // Enter on the focused button presses it, in windows whose buttons are
    // no dialog defaults as well as in the others.
    void enterPressesFocusedButton_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("opens");  // the modal screen it opens; empty: it closes
        QTest::newRow("main window, ARAÇLAR") << "main"
                                              << "Button4"
                                              << "Form12";
        QTest::newRow("main window, KİŞİ REHBERİ") << "main"
                                                   << "Button2"
                                                   << "Form6";
        QTest::newRow("ARAÇLAR, ŞİFRE DEĞİŞTİR") << "tools"
                                                 << "Button1"
                                                 << "Form11";
        QTest::newRow("ARAÇLAR, KAPAT") << "tools"
                                        << "Button7"
                                        << "";
        QTest::newRow("ŞİFRE BELİRLE, VAZGEÇ") << "password"
                                               << "Button2"
                                               << "";
    }
    void enterPressesFocusedButton()
    {
        QFETCH(QString, window);
        QFETCH(QString, button);
        QFETCH(QString, opens);
        ProgramFolder folder;
        QVERIFY(folder.ok());
        ScriptedSeam seam;
        std::unique_ptr<QWidget> w;
        if (window == u"main")
            w.reset(shell::createMainWindow());
        else if (window == u"tools")
            w = std::make_unique<shell::ToolsScreen>();
        else
            w = std::make_unique<shell::PasswordScreen>();
        showActive(w.get());
        auto* b = child<QPushButton>(w.get(), button);
        QVERIFY(b);
        b->setFocus(Qt::TabFocusReason);
        QTest::keyClick(b, Qt::Key_Return);
        if (opens.isEmpty()) {
            QVERIFY(!w->isVisible());
        } else {
            QCOMPARE(seam.modalShown, QList<QString>{opens});
            QVERIFY(w->isVisible());
        }
        QVERIFY(seam.messages.isEmpty());
    }

    // A two-line address typed by keys: Shift+Enter and Ctrl+Enter break
    // the line, Enter moves on to the save button and leaves nothing behind,
    // and the record is stored with its line breaks.
    void addressLineBreaks()
    {
        ProgramFolder folder;
        QVERIFY(folder.ok());
        const RecordKind& k = company();
        addCategories(k, {u"OTEL"_s});
        ScriptedSeam seam;
        FakeList list;
        EntryScreen screen(k, list);
        showActive(&screen);
        chooseCategory(&screen, u"OTEL"_s);
        QTest::keyClicks(line(&screen, 2), u"deniz otel"_s);
        QPlainTextEdit* text = address(&screen);
        text->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(text, u"liman yolu"_s);
        QTest::keyClick(text, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(text, u"no 5"_s);
        QTest::keyClick(text, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        QTest::keyClicks(text, u"kat 2"_s);
        QVERIFY(text->hasFocus());
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), screen.saveButton());
        QCOMPARE(text->toPlainText(), u"liman yolu\nno 5\nkat 2"_s);
        QVERIFY(records(k).isEmpty());

        // A Space now presses the save button (as it should); the address
        // holds no stray line break.
        QTest::keyClick(screen.saveButton(), Qt::Key_Space);
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(records(k).size(), 1);
        QCOMPARE(records(k)[0][16], u"LİMAN YOLU\nNO 5\nKAT 2"_s);
    }

    // Closing an entry or edit screen with typed changes asks; No keeps the
    // screen and the typing, Yes closes; nothing typed closes at once.
    void closingWithTypedChangesAsks_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("entry, typed, Esc") << false << true << true;
        QTest::newRow("entry, typed, KAPAT") << false << true << false;
        QTest::newRow("entry, nothing typed, Esc") << false << false << true;
        QTest::newRow("edit, changed, Esc") << true << true << true;
        QTest::newRow("edit, unchanged, KAPAT") << true << false << false;
    }
    void closingWithTypedChangesAsks()
    {
        QFETCH(bool, edit);
        QFETCH(bool, typed);
        QFETCH(bool, byEscape);
        ProgramFolder folder;
        QVERIFY(folder.ok());
        const RecordKind& k = person();
        addCategories(k, {u"AİLE"_s});
        ScriptedSeam seam;
        FakeList list;
        std::unique_ptr<RecordForm> screen;
        if (edit) {
            auto e = std::make_unique<EditScreen>(k, list);
            e->fillFrom(addRecord(k, sampleValues(u"AİLE"_s, u"A"_s)));
            screen = std::move(e);
        } else {
            screen = std::make_unique<EntryScreen>(k, list);
            chooseCategory(screen.get(), u"AİLE"_s);  // a chosen category alone is no typing
        }
        showActive(screen.get());
        if (typed)
            QTest::keyClicks(line(screen.get(), 3), u"x"_s);
        const auto close = [&] {
            if (byEscape)
                QTest::keyClick(line(screen.get(), 4), Qt::Key_Escape);
            else
                QTest::mouseClick(screen->closeButton(), Qt::LeftButton);
        };

        seam.answers = {seam::Answer::No};
        close();
        if (!typed) {
            QVERIFY(seam.messages.isEmpty());
            QVERIFY(!screen->isVisible());
            return;
        }
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text, kDiscard);
        QCOMPARE(seam.messages[0].icon, seam::Icon::Question);
        QCOMPARE(seam.messages[0].buttons, seam::Buttons::YesNo);
        QVERIFY(screen->isVisible());
        QVERIFY(line(screen.get(), 3)->text().contains(u'x'));

        seam.answers = {seam::Answer::Yes};
        close();
        QCOMPARE(seam.messages.size(), 2);
        QVERIFY(!screen->isVisible());
        QCOMPARE(list.reloads, 0);
    }

    // Every button of the main window in one font size.
    void oneButtonFontSizePerWindow()
    {
        ProgramFolder folder;
        QVERIFY(folder.ok());
        ScriptedSeam seam;
        std::unique_ptr<QWidget> w(shell::createMainWindow());
        w->show();
        QSet<qreal> sizes;
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->window() == w.get())
                sizes.insert(b->font().pointSizeF());
        QCOMPARE(sizes.size(), 1);
    }

    // The import screen's chooser opens in the user's home, not in the
    // working folder; the next one in the folder of the last choice.
    void choosersStartHomeThenLastFolder()
    {
        ProgramFolder folder;
        QVERIFY(folder.ok());
        QTemporaryDir home, elsewhere, lists;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        const QString file = lists.filePath(u"liste.csv"_s);
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("FİRMA ADI,KATEGORİ\nA,B\n");
        }
        ScriptedSeam seam;
        QString first, second;
        {
            importing::ImportScreen screen;
            screen.show();
            seam.modalHandlers.push_back(noteFolder(&first, file));
            QTest::mouseClick(child<QPushButton>(&screen, u"Button1"_s), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 30000);
            seam.modalHandlers.push_back(noteFolder(&second));
            QTest::mouseClick(child<QPushButton>(&screen, u"Button1"_s), Qt::LeftButton);
        }
        QDir::setCurrent(oldCwd);
        qputenv("HOME", oldHome);
        QCOMPARE(first, QDir(home.path()).absolutePath());
        QCOMPARE(second, QDir(lists.path()).absolutePath());
        QCOMPARE(seam::chooserStart(), QDir(lists.path()).absolutePath());
    }

    // At its default size, the import screen's summary, however long,
    // stays in its own strip below the preview.
    void importSummaryNeverOverPreview()
    {
        ProgramFolder folder;
        QVERIFY(folder.ok());
        ScriptedSeam seam;
        importing::ImportScreen screen;
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto* info = child<QLabel>(&screen, u"Label1"_s);
        QString many;
        for (int i = 1; i <= 40; ++i)
            many += u"%1. SATIR REDDEDİLDİ: KATEGORİSİ YOK. "_s.arg(i);
        info->setText(many);
        QCoreApplication::processEvents();
        auto* preview = child<QTableWidget>(&screen, u"ListView1"_s);
        auto* area = child<QScrollArea>(&screen, u"InfoArea"_s);
        const QRect p(preview->mapTo(&screen, QPoint()), preview->size());
        const QRect a(area->mapTo(&screen, QPoint()), area->size());
        QVERIFY(!p.intersects(a));
        QVERIFY(a.top() >= p.bottom());
        QVERIFY(screen.rect().contains(a));
        QVERIFY(area->verticalScrollBar()->maximum() > 0);  // the rest scrolls
    }
};

QTEST_MAIN(TestConventions)
#include "tst_conventions.moc"
