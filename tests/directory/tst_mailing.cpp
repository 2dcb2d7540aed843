// The mailing groups and addresses left by the company entry screen.

#include "ProgramFolder.h"
#include "RecordScreensSupport.h"
#include "ScriptedSeam.h"
#include "screens/CategoryScreen.h"
#include "screens/EditScreen.h"
#include "screens/EntryScreen.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

using namespace screens;

namespace {

// Fills the entry screen's category combo, name box and e-mail box by their object names, then
// saves as a user would. The category must already exist: findText returns -1 for an unknown text,
// and setCurrentIndex(-1) leaves the combo with no current item.
void enter(EntryScreen& screen, const QString& category, const QString& name, const QString& mail)
{
    QComboBox* c = screen.findChild<QComboBox*>("Combo1");
    c->setCurrentIndex(c->findText(category));
    screen.findChild<QLineEdit*>("Text2")->setText(name);
    screen.findChild<QLineEdit*>("Text15")->setText(mail);
    screen.save();
}

}  // namespace

class TestMailing : public QObject {
    Q_OBJECT
private slots:
    void oneGroupPerNameOneAddressPerSave();
    void onlyCompanySavesWrite();
    void mailingFailureIsReportedAfterTheCompany();
};

// Four saves over two categories. The test expects one group row per distinct category and one
// address row per save, kept in save order. An empty e-mail and an address repeated under another
// category are still written, with the letter case as typed.
void TestMailing::oneGroupPerNameOneAddressPerSave()
{
    ProgramFolder folder;
    QVERIFY(folder.ok());
    addCategories(company(), {"İSTANBUL OTELLERİ", "ANKARA OTELLERİ"});
    ScriptedSeam seam;
    FakeList list;
    EntryScreen screen(company(), list);

    enter(screen, "İSTANBUL OTELLERİ", "bir", "rezervasyon@birotel.com");
    enter(screen, "İSTANBUL OTELLERİ", "iki", "");
    enter(screen, "İSTANBUL OTELLERİ", "üç", "Info@UcOtel.com.tr");
    enter(screen, "ANKARA OTELLERİ", "dört", "rezervasyon@birotel.com");

    QCOMPARE(mailGroups(), QList<QStringList>({{"İSTANBUL OTELLERİ"}, {"ANKARA OTELLERİ"}}));
    QCOMPARE(mailAddresses(), QList<QStringList>({
                                  {"İSTANBUL OTELLERİ", "rezervasyon@birotel.com"},
                                  {"İSTANBUL OTELLERİ", ""},
                                  {"İSTANBUL OTELLERİ", "Info@UcOtel.com.tr"},
                                  {"ANKARA OTELLERİ", "rezervasyon@birotel.com"},
                              }));
    // The four company records are stored as well as the mailing rows.
    QCOMPARE(records(company()).size(), 4);
}

// One company save sets the mailing rows first. After that, a person save, a company edit that
// changes the e-mail and a category deletion must leave both mailing tables exactly as they were.
void TestMailing::onlyCompanySavesWrite()
{
    ProgramFolder folder;
    addCategories(company(), {"OTEL"});
    addCategories(person(), {"AİLE"});
    ScriptedSeam seam;
    FakeList list;
    {
        EntryScreen screen(company(), list);
        // Leaving this block destroys the screen before the mailing tables are read as the
        // baseline.
        enter(screen, "OTEL", "deniz", "a@deniz.com");
    }
    const QList<QStringList> groups = mailGroups();
    const QList<QStringList> addresses = mailAddresses();
    QCOMPARE(addresses.size(), 1);

    // A person save.
    {
        EntryScreen screen(person(), list);
        enter(screen, "AİLE", "ayşe", "ayse@ev.com");
        QCOMPARE(records(person()).size(), 1);
    }
    // A company edit that changes its e-mail.
    {
        EditScreen screen(company(), list);
        screen.fillFrom(records(company()).first());
        screen.findChild<QLineEdit*>("Text15")->setText("yeni@deniz.com");
        screen.BilgiDuzenle();
        QCOMPARE(records(company()).first()[14], QString("yeni@deniz.com"));
    }
    // Deleting the category.
    {
        CategoryScreen screen(company());
        // The scripted Yes answers the confirmation that remove() asks for, so the only category
        // is deleted.
        seam.answers = {seam::Answer::Yes};
        screen.remove();
        QCOMPARE(screen.listView()->topLevelItemCount(), 0);
    }
    QCOMPARE(mailGroups(), groups);
    QCOMPARE(mailAddresses(), addresses);
}

void TestMailing::mailingFailureIsReportedAfterTheCompany()
{
    ProgramFolder folder;
    addCategories(company(), {"OTEL"});
    ScriptedSeam seam;
    FakeList list;
    EntryScreen screen(company(), list);
    // With the mailing database file hidden, the mailing rows cannot be written, while the company
    // store stays reachable.
    hideFile(folder.file("meltrabulten.mdb"));

    enter(screen, "OTEL", "deniz", "a@deniz.com");

    // The company is stored, so it is listed and its fields are free for the
    // next one; the missing mailing rows are told, not hidden.
    QCOMPARE(records(company()).size(), 1);
    // Two messages are expected. Only the second is checked: a critical HATA whose text begins by
    // saying the company was saved.
    QCOMPARE(seam.messages.size(), 2);
    QCOMPARE(seam.messages[1].title, QString("HATA"));
    QCOMPARE(seam.messages[1].icon, seam::Icon::Critical);
    QVERIFY(seam.messages[1].text.startsWith("FİRMA KAYDEDİLDİ"));
    // One reload of the fake list and an emptied name box show the company save finished as a
    // normal one.
    QCOMPARE(list.reloads, 1);
    QCOMPARE(screen.findChild<QLineEdit*>("Text2")->text(), QString());
}

QTEST_MAIN(TestMailing)
#include "tst_mailing.moc"
