// The sign-in screen and the splash screen on real database files.
#include "ProgramFolder.h"
#include "ScriptedSeam.h"
#include "shell/SignIn.h"
#include "store/Password.h"
#include "store/Store.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Walks every top-level widget and returns the first visible one with that object name, or null.
// The tests use it to find the main window after the splash.
QWidget* visibleTopLevel(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

// Opens a sign-in screen, waits for it to become active, fetches the password box and the hint
// label, and starts with focus in the box.
struct Screen {
    std::unique_ptr<shell::SignInScreen> form;
    QLineEdit* box = nullptr;
    QLabel* hint = nullptr;

    // The form is made in the initialiser list because the constructor body shows it straight
    // away.
    Screen() : form(std::make_unique<shell::SignInScreen>())
    {
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the screen did not become the active window");
        box = form->findChild<QLineEdit*>(u"xpText1"_s);
        hint = form->findChild<QLabel*>(u"Label3"_s);
        box->setFocus();
    }
    // Sends ASCII characters as key clicks with their own key codes. Any other character, such as
    // "ğ", goes as Key_unknown carrying its text, so the box's filter still sees the character
    // itself.
    void type(const QString& keys)
    {
        for (const QChar c : keys) {
            if (c.unicode() < 0x80)
                QTest::keyClick(box, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    // Clicks GİRİŞ.
    void enter() { QTest::mouseClick(form->findChild<QPushButton*>(u"Button1"_s), Qt::LeftButton); }
    // Still at the sign-in, nobody let in.
    bool waiting() const { return form->isVisible() && form->splash() == nullptr; }
};

}  // namespace

class TestSignIn : public QObject {
    Q_OBJECT
private slots:
    // Runs once. The main window's title is checked against this title later.
    void initTestCase() { seam::setProgramTitle(u"VELMORA"_s); }

    void layout()
    {
        ProgramFolder pf;
        ScriptedSeam seam;
        Screen s;
        QCOMPARE(s.form->objectName(), u"Form13"_s);
        QCOMPARE(s.form->windowTitle(), u"LÜTFEN ŞİFREYİ GİRİNİZ"_s);
        QCOMPARE(s.form->findChild<QLabel*>(u"Label2"_s)->text(), u"LÜTFEN ŞİFREYİ GİRİNİZ"_s);
        QCOMPARE(s.form->findChild<QPushButton*>(u"Button1"_s)->text(), u"GİRİŞ"_s);
        QCOMPARE(s.form->findChild<QPushButton*>(u"Button2"_s)->text(), u"VAZGEÇ -ESC-"_s);
        QCOMPARE(s.box->maxLength(), 15);
        // Three typed characters give three stars.
        s.type(u"0,5"_s);
        QCOMPARE(s.box->displayText(), u"***"_s);
        // While the stored password is the starting one, the hint names it.
        QCOMPARE(s.hint->text(), u"Standart Şifre : 750913"_s);
        // Opening the screen shows no message.
        QVERIFY(seam.messages.isEmpty());
    }

    // The hint shows while the stored password is the default, at start and
    // on every attempt.
    void hint()
    {
        ProgramFolder pf;
        ScriptedSeam seam;
        {
            Screen s;
            QVERIFY(s.hint->isVisible());
        }
        // Stores "0750913" through the raw update, bypassing writePassword. The hint still shows,
        // so the comparison is by number, not by text.
        store::execute(store::Sql::PasswordUpdate, {u"0750913"_s});
        {
            Screen s;
            QVERIFY(s.hint->isVisible());  // the same number
        }
        // With "42" stored, a new screen hides the hint.
        store::writePassword(u"42"_s);
        Screen s;
        QVERIFY(!s.hint->isVisible());
        // The store is changed back while this screen is open. The failed attempt rereads it,
        // shows the hint again, and gives the wrong-password message.
        store::writePassword(u"750913"_s);
        s.type(u"1"_s);
        s.enter();
        QVERIFY(s.hint->isVisible());
        QCOMPARE(seam.lastText(), u"ŞİFREYİ YANLIŞ GİRDİNİZ"_s);
    }

    void keyFilter_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("digits") << u"0123456789"_s << u"0123456789"_s;
        // Letters, blanks and the non-ASCII letter are dropped and the digits are kept, giving
        // "750".
        QTest::newRow("letters and blanks") << u"a7 b5 ğ0Z"_s << u"750"_s;
        // Only the first comma survives.
        QTest::newRow("second comma") << u"1,2,3,"_s << u"1,23"_s;
        QTest::newRow("punctuation") << u"1.2-3+'\"\\"_s << u"123"_s;
        // Of 20 typed digits, only the first 15 are kept.
        QTest::newRow("at most 15") << u"12345678901234567890"_s << u"123456789012345"_s;
    }

    void keyFilter()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        ProgramFolder pf;
        ScriptedSeam seam;
        Screen s;
        s.type(keys);
        QCOMPARE(s.box->text(), text);
        // Backspace removes the last kept character, so the expected text is the row's text with
        // one character chopped off.
        QTest::keyClick(s.box, Qt::Key_Backspace);
        QCOMPARE(s.box->text(), text.chopped(1));
        // Enter never reaches the box: it acts as GİRİŞ (a wrong password here).
        QTest::keyClick(s.box, Qt::Key_Return);
        QCOMPARE(s.box->text(), text.chopped(1));
        QVERIFY(s.waiting());
        // The attempt shows at most one message, and only the wrong-password one. The screen keeps
        // waiting.
        QVERIFY(seam.messages.size() <= 1);
        QVERIFY(seam.messages.isEmpty() || seam.messages[0].text == u"ŞİFREYİ YANLIŞ GİRDİNİZ"_s);
    }

    // Enter and the keypad's Enter in the box act as GİRİŞ: the same messages
    // for an empty box and a wrong password, and the splash for the right one.
    void enterActsAsGiris_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }

    void enterActsAsGiris()
    {
        QFETCH(int, key);
        ProgramFolder pf;
        ScriptedSeam seam;
        Screen s;
        // Enter in an empty box gives the digits-only refusal, not the wrong-password one.
        QTest::keyClick(s.box, Qt::Key(key));
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text, u"ŞİFRENİZ SADECE RAKAMLARDAN OLUŞABİLİR."_s);
        QVERIFY(s.waiting());
        s.type(u"12"_s);
        QTest::keyClick(s.box, Qt::Key(key));
        QCOMPARE(seam.messages.size(), 2);
        QCOMPARE(seam.messages[1].text, u"ŞİFREYİ YANLIŞ GİRDİNİZ"_s);
        // A wrong attempt leaves the typed "12" in the box.
        QCOMPARE(s.box->text(), u"12"_s);
        QVERIFY(s.waiting());
        // The box is cleared first so that the right password is not appended to "12". Success
        // adds no message, hides the screen and shows the splash.
        s.box->clear();
        s.type(u"750913"_s);
        QTest::keyClick(s.box, Qt::Key(key));
        QCOMPARE(seam.messages.size(), 2);
        QVERIFY(!s.form->isVisible());
        QVERIFY(s.form->splash() && s.form->splash()->isVisible());
    }

    // An empty box is refused without reading the store (the store is gone
    // here, and no failure shows).
    void emptyBox()
    {
        ProgramFolder pf;
        ScriptedSeam seam;
        Screen s;
        // The parola file is removed after the screen has opened. The empty attempt still gives
        // only the digits-only refusal, with no store failure.
        QVERIFY(QFile::remove(pf.file(u"parola.mdb"_s)));
        s.enter();
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text, u"ŞİFRENİZ SADECE RAKAMLARDAN OLUŞABİLİR."_s);
        QCOMPARE(seam.messages[0].title, u"UYARI"_s);
        QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
        // Focus is back in the box after the refusal.
        QVERIFY(s.box->hasFocus());
        QVERIFY(s.waiting());
    }

    // A wrong password is refused and may be retried at once; leading zeros
    // do not count; the main window comes 2000 ms after the splash.
    void wrongThenRight()
    {
        ProgramFolder pf;
        ScriptedSeam seam;
        Screen s;
        s.type(u"750914"_s);
        s.enter();
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text, u"ŞİFREYİ YANLIŞ GİRDİNİZ"_s);
        QCOMPARE(seam.messages[0].title, u"UYARI"_s);
        QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
        QCOMPARE(s.box->text(), u"750914"_s);
        QVERIFY(s.waiting());
        // Retrying at once with the same text gives a second message.
        s.enter();
        QCOMPARE(seam.messages.size(), 2);

        s.box->clear();
        // "00750913" is let in because leading zeros do not change the number.
        s.type(u"00750913"_s);
        s.enter();
        QCOMPARE(seam.messages.size(), 2);
        QVERIFY(!s.form->isVisible());
        shell::SplashScreen* splash = s.form->splash();
        QVERIFY(splash);
        QVERIFY(splash->isVisible());
        QCOMPARE(splash->objectName(), u"Form14"_s);
        // The splash must own an active Timer1 set to 2000 ms.
        auto* timer = splash->findChild<QTimer*>(u"Timer1"_s);
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 2000);

        // At 1500 ms the main window is not up yet and the splash still shows.
        QTest::qWait(1500);
        QVERIFY(!visibleTopLevel(u"Form1"_s));
        QVERIFY(splash->isVisible());
        // Waits up to 10 s for Form1. It must carry the title set in initTestCase, and by then the
        // splash is hidden and its timer stopped.
        QTRY_VERIFY_WITH_TIMEOUT(visibleTopLevel(u"Form1"_s), 10000);
        QCOMPARE(visibleTopLevel(u"Form1"_s)->windowTitle(), u"VELMORA"_s);
        QVERIFY(!splash->isVisible());
        QVERIFY(!timer->isActive());
        QVERIFY(!s.form->isVisible());
        // Getting in never calls the program's end.
        QCOMPARE(seam.endCalls, 0);
    }

    // Nothing that is not a stored number lets anybody in: a lone comma, an
    // unreadable store, a store without a row, a stored text that is no number.
    void neverLetIn_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("cause");  // the second line of the failure
        // An empty damage leaves the store sound. An empty cause means only that some message text
        // appears, under the warning title.
        QTest::newRow("lone comma") << QString() << u","_s << u"UYARI"_s << QString();
        QTest::newRow("file missing")
            << u"remove"_s << u"750913"_s << u"HATA"_s << u"VERİTABANI DOSYASI BULUNAMADI."_s;
        QTest::newRow("file not a database")
            << u"garbage"_s << u"750913"_s << u"HATA"_s
            << u"DOSYANIN ŞİFRESİ YANLIŞ YA DA DOSYA BİR VERİTABANI DEĞİL."_s;
        QTest::newRow("no row") << u"empty"_s << u"750913"_s << u"HATA"_s
                                << u"KAYITLI ŞİFRE BULUNAMADI. VERİLERİ SON YEDEKTEN GERİ YÜKLEYİNİZ."_s;
        QTest::newRow("stored text no number")
            << u"text"_s << u"750913"_s << u"HATA"_s << u"KAYITLI ŞİFRE BİR SAYI DEĞİL."_s;
    }

    void neverLetIn()
    {
        QFETCH(QString, damage);
        QFETCH(QString, typed);
        QFETCH(QString, title);
        QFETCH(QString, cause);
        ProgramFolder pf;
        ScriptedSeam seam;
        const QString file = pf.file(u"parola.mdb"_s);
        // "remove" deletes the file. "garbage" then writes 4096 'x' bytes in its place, so the
        // file exists but is no database.
        if (damage == u"remove"_s || damage == u"garbage"_s) {
            QFile::remove(file);
            if (damage == u"garbage"_s) {
                QFile f(file);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(QByteArray(4096, 'x'));
            }
        } else if (damage == u"empty"_s) {
            // "empty" deletes the only row. "text" stores a value that is not a number.
            store::Connection(store::Db::Parola).execute(u"delete from parola"_s);
        } else if (damage == u"text"_s) {
            store::execute(store::Sql::PasswordUpdate, {u"abc"_s});
        }
        Screen s;
        // Damage is reported once when the screen opens, before any typing. atLoad keeps that
        // count, so exactly one more message must follow the attempt.
        const qsizetype atLoad = seam.messages.size();
        QCOMPARE(atLoad, damage.isEmpty() ? 0 : 1);
        // The hint stays hidden while the store is damaged.
        QVERIFY(!s.hint->isVisible() || damage.isEmpty());
        s.type(typed);
        s.enter();
        QCOMPARE(seam.messages.size(), atLoad + 1);
        QCOMPARE(seam.messages.last().title, title);
        QCOMPARE(seam.messages.last().icon, seam::Icon::Critical);
        QVERIFY(!seam.messages.last().text.isEmpty());
        // Every store failure shows the same first line, then the cause on the second line.
        if (!cause.isEmpty())
            QCOMPARE(seam.messages.last().text,
                     u"ŞİFRE BİLGİSİ OKUNAMADI. GİRİŞ YAPILAMIYOR.\n"_s + cause);
        QVERIFY(s.waiting());
    }

    // VAZGEÇ, Esc and the close box end the program at once, without a question.
    void cancelEndsProgram()
    {
        ProgramFolder pf;
        ScriptedSeam seam;
        {
            Screen s;
            // endCalls counts how often the program's end was asked for. One click on VAZGEÇ makes
            // it 1.
            QTest::mouseClick(s.form->findChild<QPushButton*>(u"Button2"_s), Qt::LeftButton);
            QCOMPARE(seam.endCalls, 1);
        }
        {
            Screen s;
            s.type(u"12"_s);
            // Esc ends the program even with digits typed.
            QTest::keyClick(s.box, Qt::Key_Escape);
            QCOMPARE(seam.endCalls, 2);
        }
        Screen s;
        // Closing the window is the third way. No message appears for any of the three.
        s.form->close();
        QCOMPARE(seam.endCalls, 3);
        QVERIFY(seam.messages.isEmpty());
    }
};

// Builds the application object and runs each private slot in declaration order.
QTEST_MAIN(TestSignIn)
#include "tst_signin.moc"
