// The password setting screen, and its effect on the sign-in.
#include "ProgramFolder.h"
#include "ScriptedSeam.h"
#include "shell/PasswordScreen.h"
#include "shell/SignIn.h"
#include "store/Password.h"
#include "store/Store.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The screen must produce exactly this refusal text, leading blank included, because it is
// compared whole with the message shown.
const QString kDigitsOnly = u" ŞİFRELER SADECE RAKAMLARDAN OLUŞABİLİR. BOŞLUK KULLLANMAYINIZ."_s;

// Opens a password screen, waits until it is the active window so that key clicks reach it, and
// keeps both password boxes, found by object name. The form is built by its member initialiser
// before the constructor body shows it.
struct Screen {
    std::unique_ptr<shell::PasswordScreen> form = std::make_unique<shell::PasswordScreen>();
    QLineEdit* first;
    QLineEdit* second;

    Screen()
    {
        form->show();
        form->activateWindow();
        // A failed wait only warns. The test carries on, and later key clicks may then land in
        // another window.
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the screen did not become the active window");
        // findChild gives null when no child has that name. The typing and the text checks below
        // need both boxes to be found.
        first = form->findChild<QLineEdit*>(u"xpText1"_s);
        second = form->findChild<QLineEdit*>(u"xpText2"_s);
    }
    // Types each text as separate key clicks into its own box, so that box's key filter and its
    // 15-character limit act on every character.
    void fill(const QString& a, const QString& b)
    {
        QTest::keyClicks(first, a);
        QTest::keyClicks(second, b);
    }
    // Looks the button up by its Latin-1 object name, such as "Button1", on each click.
    void click(const char* name)
    {
        QTest::mouseClick(form->findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
    }
};

// Counts the rows of the parola table over a connection of its own. change() expects 1 here, so a
// change must rewrite the row rather than add one.
int passwordRows()
{
    store::Connection c(store::Db::Parola);
    store::RecordSet rs(c, u"select count(*) as n from parola"_s);
    return rs.field("n").toInt();
}

// Whether the sign-in lets `typed` in.
bool signsIn(const QString& typed)
{
    // A fresh sign-in screen is made on each call, so it sees whatever the password screen has
    // just stored.
    shell::SignInScreen s;
    s.show();
    QTest::keyClicks(s.findChild<QLineEdit*>(u"xpText1"_s), typed);
    QTest::mouseClick(s.findChild<QPushButton*>(u"Button1"_s), Qt::LeftButton);
    // A non-null splash counts as being let in.
    return s.splash() != nullptr;
}

}  // namespace

class TestPassword : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first test function.
    void initTestCase() { seam::setProgramTitle(u"VELMORA"_s); }

    void layout()
    {
        ProgramFolder pf;
        Screen s;
        QCOMPARE(s.form->objectName(), u"Form11"_s);
        QCOMPARE(s.form->windowTitle(), u"ŞİFRE BELİRLE"_s);
        QCOMPARE(s.form->findChild<QLabel*>(u"Label2"_s)->text(), u"ŞİFRE"_s);
        QCOMPARE(s.form->findChild<QLabel*>(u"Label3"_s)->text(), u"ŞİFRE TEKRAR"_s);
        QCOMPARE(s.form->findChild<QLabel*>(u"Label4"_s)->text(),
                 u"BELİRLEMİŞ OLDUĞUNUZ ŞİFRE İLE ARTIK PROGRAMINIZI AÇABİLİRSİNİZ."_s);
        QCOMPARE(s.form->findChild<QPushButton*>(u"Button1"_s)->text(), u"ONAYLA"_s);
        QCOMPARE(s.form->findChild<QPushButton*>(u"Button2"_s)->text(), u"VAZGEÇ -ESC-"_s);
        // Both boxes stop at 15 characters.
        for (QLineEdit* box : {s.first, s.second})
            QCOMPARE(box->maxLength(), 15);
        // Each box filters its own text: a comma in one does not bar the other.
        s.fill(u"1,2,a 3"_s, u",4,5"_s);
        // Worked example: "1,2,a 3" keeps its first comma and drops the second comma, the letter
        // and the blank, giving "1,23". ",4,5" keeps its leading comma and drops the later one,
        // giving ",45".
        QCOMPARE(s.first->text(), u"1,23"_s);
        QCOMPARE(s.second->text(), u",45"_s);
        // The echo shows one star per kept character: 4 stars, then 3.
        QCOMPARE(s.first->displayText(), u"****"_s);
        QCOMPARE(s.second->displayText(), u"***"_s);
    }

    // A change is stored as the number's decimal text; the old password
    // then fails at the sign-in and the new one passes, with or without
    // leading zeros.
    void change_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("stored");
        // In each row the two texts differ as text but are the same number. The stored column is
        // the decimal text expected after the change, with a comma for the fraction: "0042" and
        // "42" store "42", and ",5" and "0,50" store "0,5".
        QTest::newRow("leading zeros") << u"0042"_s << u"42"_s << u"42"_s;
        QTest::newRow("fraction") << u"12,50"_s << u"012,5"_s << u"12,5"_s;
        QTest::newRow("bare fraction") << u",5"_s << u"0,50"_s << u"0,5"_s;
        // Fifteen nines fill the box and must be stored with no digit lost.
        QTest::newRow("fifteen digits")
            << u"999999999999999"_s << u"999999999999999"_s << u"999999999999999"_s;
    }

    void change()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, stored);
        ProgramFolder pf;
        ScriptedSeam seam;
        {
            // The screen gets its own block, so it is destroyed before the store and the sign-in
            // are checked.
            Screen s;
            s.fill(first, second);
            s.click("Button1");
            // Exactly one message is shown: the success notice with the Information icon.
            QCOMPARE(seam.messages.size(), 1);
            QCOMPARE(seam.messages[0].text, u"ŞİFRE DEĞİŞTİRİLDİ."_s);
            QCOMPARE(seam.messages[0].title, u"TAMAM"_s);
            QCOMPARE(seam.messages[0].icon, seam::Icon::Information);
            QVERIFY(!s.form->isVisible());
            // A success hides the dialog and ends it as Accepted.
            QCOMPARE(s.form->result(), int(QDialog::Accepted));
        }
        QCOMPARE(store::readPassword(), stored);
        QCOMPARE(passwordRows(), 1);
        // The starting password now fails. Both typed forms pass, so "0042" signs in against the
        // stored "42".
        QVERIFY(!signsIn(u"750913"_s));
        QVERIFY(signsIn(first));
        QVERIFY(signsIn(second));
    }

    // Every refusal writes nothing and leaves the screen open, the focus in
    // the box to correct (a mismatch leaves it where the click put it).
    void refused_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // A null QString stands for an empty box. The focus column names the widget that must hold
        // focus afterwards: the first box when the first text or both texts are bad, the second
        // box when only the second text is.
        QTest::newRow("both empty") << QString() << QString() << kDigitsOnly << u"xpText1"_s;
        QTest::newRow("first empty") << QString() << u"5"_s << kDigitsOnly << u"xpText1"_s;
        QTest::newRow("second empty") << u"5"_s << QString() << kDigitsOnly << u"xpText2"_s;
        QTest::newRow("first lone comma") << u","_s << u"5"_s << kDigitsOnly << u"xpText1"_s;
        QTest::newRow("second lone comma") << u"5"_s << u","_s << kDigitsOnly << u"xpText2"_s;
        // A mismatch has its own text, and focus stays on Button1, where the click left it.
        QTest::newRow("different") << u"12"_s << u"13"_s << u"ŞİFRELER UYUŞMUYOR"_s << u"Button1"_s;
        // "1,5" and "15" have the same digits but are different numbers, so they are refused as
        // different.
        QTest::newRow("fraction differs")
            << u"1,5"_s << u"15"_s << u"ŞİFRELER UYUŞMUYOR"_s << u"Button1"_s;
    }

    void refused()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        ProgramFolder pf;
        ScriptedSeam seam;
        Screen s;
        s.fill(first, second);
        s.click("Button1");
        // Every refusal shows exactly one Critical message under the warning title.
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text, message);
        QCOMPARE(seam.messages[0].title, u"UYARI"_s);
        QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
        // The screen stays open, and both boxes keep what was typed.
        QVERIFY(s.form->isVisible());
        QCOMPARE(s.form->focusWidget()->objectName(), focus);
        QCOMPARE(s.first->text(), first);
        QCOMPARE(s.second->text(), second);
        // The stored password is still the starting one.
        QCOMPARE(store::readPassword(), u"750913"_s);
    }

    // Leaving after typing two matching passwords changes nothing.
    void leave_data()
    {
        QTest::addColumn<bool>("byEsc");
        // The row name is the button's caption. False clicks Button2; true presses Esc in the
        // second box.
        QTest::newRow("VAZGEÇ") << false;
        QTest::newRow("Esc") << true;
    }

    void leave()
    {
        QFETCH(bool, byEsc);
        ProgramFolder pf;
        ScriptedSeam seam;
        Screen s;
        s.fill(u"42"_s, u"42"_s);
        if (byEsc)
            QTest::keyClick(s.second, Qt::Key_Escape);
        else
            s.click("Button2");
        // Either way the screen closes with no message, even though both boxes held the same valid
        // number.
        QVERIFY(!s.form->isVisible());
        QVERIFY(seam.messages.isEmpty());
        QCOMPARE(store::readPassword(), u"750913"_s);
        QVERIFY(signsIn(u"750913"_s));
    }

    // A store that cannot take the change shows the failure and never the
    // success message; the screen stays.
    void storeFailure_data()
    {
        QTest::addColumn<bool>("fileMissing");
        QTest::newRow("file missing") << true;
        QTest::newRow("no row") << false;
    }

    void storeFailure()
    {
        QFETCH(bool, fileMissing);
        ProgramFolder pf;
        ScriptedSeam seam;
        // There are two kinds of damage: the parola file is removed, or its table is emptied so
        // that the update finds no row.
        if (fileMissing)
            QVERIFY(QFile::remove(pf.file(u"parola.mdb"_s)));
        else
            store::Connection(store::Db::Parola).execute(u"delete from parola"_s);
        Screen s;
        s.fill(u"42"_s, u"42"_s);
        s.click("Button1");
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].title, u"HATA"_s);
        QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
        // Only the start of the message is fixed. What follows it is not compared.
        QVERIFY(seam.messages[0].text.startsWith(u"ŞİFRE DEĞİŞTİRİLEMEDİ."_s));
        QVERIFY(s.form->isVisible());
        // After a failed change, a removed file must still be absent.
        QVERIFY(!fileMissing || !QFile::exists(pf.file(u"parola.mdb"_s)));
    }
};

// Builds the application object the widgets need and runs each private slot in declaration order.
QTEST_MAIN(TestPassword)
#include "tst_password.moc"
