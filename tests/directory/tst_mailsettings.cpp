// The mail server settings screen on a real mailing database.
#include "ProgramFolder.h"
#include "ScriptedSeam.h"
#include "mailing/MailSettings.h"
#include "store/Store.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using store::Sql;

namespace {

// One stored mail settings row; the defaulted equality compares all four fields, so QCOMPARE can
// check a whole row at once.
struct Row {
    QString server, user, password, sender;
    bool operator==(const Row&) const = default;
};

// Reads every mail settings row straight from the store, in the order MailSettingsList returns
// them. The tests can then check what was written apart from what the screen's list shows.
QList<Row> stored()
{
    QList<Row> out;
    store::readRows(Sql::MailSettingsList, {}, [&](const store::RecordSet& rs) {
        out.append({rs.field("infMailSunucu"), rs.field("infMailKullaniciAdi"),
                    rs.field("infMailSifre"), rs.field("infMailYollayanadi")});
        return true;
    });
    return out;
}

// Adds one row derived from the user name. For "can" it writes server "smtp.can", user "can",
// password "gizli" and sender "AD can".
void add(const QString& user)
{
    store::execute(Sql::MailSettingsAdd, {u"smtp."_s + user, user, u"gizli"_s, u"AD "_s + user});
}

// Opens a mail settings screen and finds its four boxes and its list by object name. In the tests,
// boxes[0] to boxes[3] are server, user, password and sender.
struct Screen {
    std::unique_ptr<mailing::MailSettingsScreen> form;
    QList<QLineEdit*> boxes;
    QTreeWidget* list;

    Screen() : form(std::make_unique<mailing::MailSettingsScreen>())
    {
        form->show();
        form->activateWindow();
        // Waiting for the active window lets later focus checks and key input reach the form; a
        // timeout only warns and the test goes on.
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the screen did not become the active window");
        for (const char* name : {"Text1", "Text2", "Text3", "Text4"})
            boxes << form->findChild<QLineEdit*>(QString::fromLatin1(name));
        list = form->findChild<QTreeWidget*>(u"ListView1"_s);
    }
    void click(const char* name)
    {
        // Clicks the centre of the button with the given object name.
        QTest::mouseClick(form->findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    // The list's cells, row by row.
    QList<QStringList> rows() const
    {
        // Collects the visible text of every column, so data held in item roles, such as the key,
        // is not part of these rows.
        QList<QStringList> out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QStringList r;
            for (int c = 0; c < list->columnCount(); ++c)
                r << list->topLevelItem(i)->text(c);
            out << r;
        }
        return out;
    }
};

}  // namespace

class TestMailSettings : public QObject {
    Q_OBJECT
private slots:
    // The title is set once, so messages titled with it compare against VELMORA.
    void initTestCase() { seam::setProgramTitle(u"VELMORA"_s); }

    // The list shows every row in user-name order (Turkish alphabet), with
    // the key as tag and never the password.
    void layoutAndList()
    {
        ProgramFolder pf;
        ScriptedSeam seam;
        // Five users are added out of alphabetic order. "can", added fifth, is expected first in
        // the list with tag 5.
        for (const QString& u : {u"zafer"_s, u"çiğdem"_s, u"ilker"_s, u"ırmak"_s, u"can"_s})
            add(u);
        Screen s;
        QCOMPARE(s.form->objectName(), u"Form15"_s);
        QCOMPARE(s.form->windowTitle(), u"SERVER AYARLARI"_s);
        const QList<QPair<QString, QString>> labels = {
            {u"Label4"_s, u"SERVER AYARLARINIZ"_s},
            {u"Label1"_s, u"MAİL ŞİFRESİ"_s},
            {u"Label5"_s, u"GÖRÜNEN AD, GÖNDEREN"_s},
            {u"Label6"_s, u"BU BÖLÜM TOPLU MAİL MODULÜ İLE ÇALIŞMAKTADIR."_s}};
        for (const auto& [name, text] : labels)
            QCOMPARE(s.form->findChild<QLabel*>(name)->text(), text);
        QVERIFY(s.form->findChild<QLabel*>(u"Label2"_s)->text().startsWith(u"MAİL SUNUCUSU ("_s));
        QVERIFY(
            s.form->findChild<QLabel*>(u"Label3"_s)->text().startsWith(u"MAİL KULLANICI ADI ("_s));
        // Typing three characters into the password box shows three mask characters, whatever was
        // typed.
        QTest::keyClicks(s.boxes[2], u"x'1"_s);
        QCOMPARE(s.boxes[2]->displayText(), u"***"_s);
        // No length limit: a long text is kept whole.
        const QString longText(40000, u'x');
        for (QLineEdit* b : s.boxes) {
            b->setText(longText);
            QCOMPARE(b->text().size(), longText.size());
            b->clear();
        }
        QCOMPARE(s.list->headerItem()->text(0), u"MAİL SUNUCUSU"_s);
        QCOMPARE(s.list->headerItem()->text(1), u"MAİL KULLANICI ADI"_s);
        QCOMPARE(s.list->headerItem()->text(2), u"GÖRÜNEN AD, GÖNDEREN"_s);
        QCOMPARE(s.list->columnCount(), 3);
        // Only the server, user and sender columns appear; the password "gizli" is in no cell.
        QCOMPARE(s.rows().first(), QStringList({u"smtp.can"_s, u"can"_s, u"AD can"_s}));
        QStringList users;
        for (const QStringList& r : s.rows())
            users << r[1];
        // Turkish order puts ç after c and dotless ı before dotted i, so ırmak precedes ilker.
        QCOMPARE(users, QStringList({u"can"_s, u"çiğdem"_s, u"ırmak"_s, u"ilker"_s, u"zafer"_s}));
        // The key is held as Qt::UserRole data on column 0 of each item.
        QCOMPARE(s.list->topLevelItem(0)->data(0, Qt::UserRole).toString(), u"5"_s);
        QVERIFY(seam.messages.isEmpty());
    }

    // Four filled boxes insert one row as typed (quotes, blanks and all),
    // empty the boxes, list the row, say that a restart is needed and end
    // the program.
    void save()
    {
        ProgramFolder pf;
        ScriptedSeam seam;
        add(u"mehmet"_s);
        Screen s;
        // The values carry single and double quotes, a backslash, a Turkish letter and a sender of
        // two blanks. Any quoting, escaping or trimming on the way to the store would show as a
        // mismatch with the stored row.
        const Row typed{u"smtp.o'neil.com"_s, u"ayşe'nin@o'neil.com"_s, u"şi'fre\"\\"_s, u"  "_s};
        QTest::keyClicks(s.boxes[0], typed.server);
        s.boxes[1]->insert(typed.user);
        s.boxes[2]->insert(typed.password);
        QTest::keyClicks(s.boxes[3], typed.sender);
        s.click("Button1");
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(
            seam.messages[0].text,
            u"SERVER AYARLARINIZI BİTİRDİKTEN SONRA PROGRAMI KAPATIP AÇMANIZ GEREKMEKTEDİR."_s);
        QCOMPARE(seam.messages[0].icon, seam::Icon::None);
        QCOMPARE(seam.messages[0].title, u"VELMORA"_s);
        QCOMPARE(seam.messages[0].buttons, seam::Buttons::Ok);
        // After the restart message, the program is ended exactly once through the seam.
        QCOMPARE(seam.endCalls, 1);
        const QList<Row> rows = stored();
        QCOMPARE(rows.size(), 2);
        // The typed row is the first row both in the store read and in the screen's list, ahead of
        // mehmet's row.
        QCOMPARE(rows[0], typed);
        for (QLineEdit* b : s.boxes)
            QVERIFY(b->text().isEmpty());
        QCOMPARE(s.rows().size(), 2);
        QCOMPARE(s.rows()[0], QStringList({typed.server, typed.user, typed.sender}));
    }

    // The first empty box (in box order) is named and gets the focus; a box
    // of blanks counts as filled. Nothing is written, the program runs on.
    void emptyBox_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");
        // An empty QStringList entry stands for an empty box, and keyClicks with it types nothing.
        QTest::newRow("all empty")
            << QStringList{{}, {}, {}, {}} << u"MAİL SUNUCUSUNU YAZMADINIZ."_s << 0;
        QTest::newRow("user and sender empty")
            << QStringList{u"a"_s, {}, u"c"_s, {}} << u"KULLANICI ADINI YAZMADINIZ."_s << 1;
        // Single blanks count as filled, so the first empty box in this row is the password.
        QTest::newRow("password empty")
            << QStringList{u" "_s, u" "_s, {}, u" "_s} << u"ŞİFREYİ YAZMADINIZ."_s << 2;
        QTest::newRow("sender empty")
            << QStringList{u"a"_s, u"b"_s, u"c"_s, {}} << u"GÖNDERENİ YAZMADINIZ."_s << 3;
    }

    void emptyBox()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, message);
        QFETCH(int, focus);
        ProgramFolder pf;
        ScriptedSeam seam;
        Screen s;
        for (int i = 0; i < 4; ++i)
            QTest::keyClicks(s.boxes[i], texts[i]);
        s.click("Button1");
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text, message);
        QCOMPARE(seam.messages[0].title, u"UYARI"_s);
        QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
        // Focus moves to the box that is named in the message, given by the row's focus index.
        QCOMPARE(s.form->focusWidget(), s.boxes[focus]);
        QCOMPARE(seam.endCalls, 0);
        QVERIFY(stored().isEmpty());
        // The failed save clears none of the boxes; each keeps its typed text.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(s.boxes[i]->text(), texts[i]);
    }

    // Leaving shows an information message saying a restart is needed, then ends the program once.
    void leave()
    {
        ProgramFolder pf;
        ScriptedSeam seam;
        Screen s;
        s.click("Button2");
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text, u"SERVER AYARLARINDAN SONRA PROGRAM TEKRAR AÇILMALIDIR."_s);
        QCOMPARE(seam.messages[0].title, u"UYARI"_s);
        QCOMPARE(seam.messages[0].icon, seam::Icon::Information);
        QCOMPARE(seam.endCalls, 1);
    }

    // No key does anything: Esc neither leaves nor closes, Enter saves nothing.
    void noKeys()
    {
        ProgramFolder pf;
        ScriptedSeam seam;
        Screen s;
        for (int i = 0; i < 4; ++i)
            QTest::keyClicks(s.boxes[i], u"x"_s);
        // Esc goes to a box and to the form, and Enter to the last box. None of them may show a
        // message, end the program or write a row.
        QTest::keyClick(s.boxes[0], Qt::Key_Escape);
        QTest::keyClick(s.boxes[3], Qt::Key_Return);
        QTest::keyClick(s.form.get(), Qt::Key_Escape);
        QVERIFY(s.form->isVisible());
        QVERIFY(seam.messages.isEmpty());
        QCOMPARE(seam.endCalls, 0);
        QVERIFY(stored().isEmpty());
    }

    // A box takes the focus with its whole text selected, also from a click
    // that would otherwise place the cursor.
    void selectOnFocus()
    {
        ProgramFolder pf;
        ScriptedSeam seam;
        Screen s;
        for (QLineEdit* b : s.boxes)
            b->setText(u"smtp.örnek.com"_s);
        for (QLineEdit* b : {s.boxes[1], s.boxes[3], s.boxes[0]}) {
            // The click lands 5 pixels from the left edge, where a cursor would normally be
            // placed. QTRY_COMPARE waits, since the selection may follow the focus change only
            // after further events.
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, b->height() / 2));
            QTRY_COMPARE(b->selectedText(), b->text());
            QVERIFY(b->hasFocus());
        }
    }

    void deleteRow()
    {
        ProgramFolder pf;
        ScriptedSeam seam;
        {
            // With an empty table, the delete button only reports that there is no setting to
            // delete.
            Screen s;
            s.click("Button3");
            QCOMPARE(seam.messages.size(), 1);
            QCOMPARE(seam.messages[0].text, u"SİLİNECEK AYAR YOK."_s);
            QCOMPARE(seam.messages[0].title, u"AYAR YOK"_s);
            QCOMPARE(seam.messages[0].icon, seam::Icon::Information);
            QCOMPARE(seam.messages[0].buttons, seam::Buttons::Ok);
        }
        for (const QString& u : {u"ali"_s, u"veli"_s, u"deniz"_s})
            add(u);
        // Messages from the first screen are cleared, so the counts below start from zero.
        seam.clear();
        Screen s;
        // The list is in user order (ali, deniz, veli), so item 1 is deniz, the third row added.
        s.list->setCurrentItem(s.list->topLevelItem(1));  // deniz, id 3
        // The first click is answered No and keeps all three rows; the second, answered Yes,
        // deletes deniz.
        seam.answers = {seam::Answer::No, seam::Answer::Yes};
        s.click("Button3");
        QCOMPARE(stored().size(), 3);
        s.click("Button3");
        QCOMPARE(seam.messages.size(), 2);
        for (const RecordedMessage& m : seam.messages) {
            QCOMPARE(m.text, u"deniz SİLİNSİN Mİ?"_s);
            QCOMPARE(m.icon, seam::Icon::Question);
            QCOMPARE(m.title, u"VELMORA"_s);
            QCOMPARE(m.buttons, seam::Buttons::YesNo);
        }
        QList<QString> left;
        for (const Row& r : stored())
            left << r.user;
        QCOMPARE(left, QList<QString>({u"ali"_s, u"veli"_s}));
        QCOMPARE(s.rows().size(), 2);
        // After the deletion, veli moves up to row 1 of the list.
        QCOMPARE(s.rows()[1][1], u"veli"_s);
        QCOMPARE(seam.endCalls, 0);
    }

    // A mailing database that cannot be used: the failure shows, nothing is
    // reported as saved, the boxes keep their text and the program runs on.
    void storeFailure()
    {
        ProgramFolder pf;
        ScriptedSeam seam;
        // Without the mailing database, the screen's read on opening fails and shows one HATA
        // message.
        QVERIFY(QFile::remove(pf.file(u"meltrabulten.mdb"_s)));
        Screen s;
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].title, u"HATA"_s);
        for (QLineEdit* b : s.boxes)
            QTest::keyClicks(b, u"x"_s);
        s.click("Button1");
        QCOMPARE(seam.messages.size(), 2);
        QCOMPARE(seam.messages[1].title, u"HATA"_s);
        QCOMPARE(seam.messages[1].icon, seam::Icon::Critical);
        QCOMPARE(seam.endCalls, 0);
        for (QLineEdit* b : s.boxes)
            QCOMPARE(b->text(), u"x"_s);
        // The failed save does not create the database file again.
        QVERIFY(!QFile::exists(pf.file(u"meltrabulten.mdb"_s)));
    }
};

QTEST_MAIN(TestMailSettings)
#include "tst_mailsettings.moc"
