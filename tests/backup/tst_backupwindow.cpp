// The backup window driven as a user drives it: real program folders with
// the built programs and database files, real archives through the zip
// control and its engines, 7-Zip as the independent reader.

#include "BackupTestSupport.h"
#include "BackupWindow.h"
#include "Interruption.h"
#include "QoraZip.h"
#include "ScriptedSeam.h"
#include "WorkFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>
#include <memory>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace backuptest;
using backup::BackupWindow;

namespace {

// The command line that open() hands to load when a test gives none; with it the window is shown.
// startEndsWithoutTheCode shows that an empty line, the same digits with the last one changed, or
// OtoYedekAl alone make load end the program instead.
const QString kCode = QStringLiteral("4710265839");

// Finds a control by its object name anywhere below `w`. A missing name ends the whole test
// program with qFatal rather than returning null, so no later call runs on a null pointer and the
// failure names the control that was looked for.
template <typename T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// A real mouse press and release through QTest, so the button reacts as it would to a user. A
// disabled button ignores such a click, which is why tests check enablement before relying on a
// click's effect.
void click(QWidget* w, const char* name)
{
    QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton);
}

// Clicks the centre of the row's visual rectangle on the list's viewport, so the selection goes
// through the same mouse path a user takes. `row` counts top-level items from 0. A row beyond the
// count ends the program with qFatal.
void clickRow(QWidget* w, int row)
{
    auto* list = child<QTreeWidget>(w, "ListView1");
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (!item)
        qFatal("no row %d", row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Keeps only the bytes of each file and drops the executable flag. Tests use it where only content
// is compared and permission bits are not part of the check, as with the files 7-Zip extracts.
QMap<QString, QByteArray> bytesOf(const QMap<QString, FileFacts>& s)
{
    QMap<QString, QByteArray> out;
    for (auto it = s.begin(); it != s.end(); ++it)
        out.insert(it.key(), it.value().bytes);
    return out;
}

// Looks for a visible top-level widget named Progressing. A progress window that is hidden or
// already deleted counts as closed, which is what the tests check after a job has failed.
bool progressWindowOpen()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Progressing") && w->isVisible())
            return true;
    return false;
}

// A modal handler for the file open dialog: picks `file`, or cancels.
std::function<int(QDialog*)> pickFile(const QString& file)
{
    // The handler is queued before the click and runs when the file open dialog opens. An empty
    // `file` rejects the dialog, which the tests read as a cancel. Any other value selects that
    // file and accepts, so the window goes on with the picked path.
    return [file](QDialog* d) {
        // qobject_cast yields null for any dialog that is not a QFileDialog. A handler queued in
        // the wrong order therefore stops the run at once instead of accepting some other window.
        auto* dialog = qobject_cast<QFileDialog*>(d);
        if (!dialog)
            qFatal("not a file dialog");
        if (file.isEmpty()) {
            dialog->reject();
            return int(QDialog::Rejected);
        }
        dialog->selectFile(file);
        d->accept();  // QFileDialog::accept through the public QDialog one
        return dialog->result();
    };
}

// Answers a restore from a file: the file dialog picks `archive`, the
// question gets Yes, and the progress window runs until it closes.
void answerRestoreFromFile(ScriptedSeam& seam, const QString& archive)
{
    // Modal handlers are used in the order the dialogs open: the file dialog first, then the
    // progress window, as the recorded modalShown lists {dosyaAc, Progressing} show. The question
    // between them is answered from the separate answers queue.
    seam.modalHandlers.push_back(pickFile(archive));
    seam.modalHandlers.push_back(untilClosed());
    seam.answers = {seam::Answer::Yes};
}

}  // namespace

// Each test slot drives a BackupWindow on its own program folder and target, both made fresh by
// init. folders_ is a member, so the private TMPDIR and XDG_RUNTIME_DIR exist from the test
// object's construction until its destruction at the end of the run.
class TestBackupWindow : public QObject {
    Q_OBJECT

    PrivateFolders folders_;
    // Set by init for each test or data row. unusablePathsRefused replaces it with a folder of an
    // odd name for one row.
    QString program_;
    // An empty folder for each test. Many tests end by checking that it is still empty after a
    // refusal.
    QString target_;

    // The window is returned even when load refuses, in which case it stays hidden, so callers
    // check isVisible. The caller owns the window. Resetting the pointer destroys it, as
    // backupThenRestore does before it opens a second one.
    std::unique_ptr<BackupWindow> open(const QString& commandLine = kCode)
    {
        auto w = std::make_unique<BackupWindow>(program_);
        if (w->load(commandLine))
            w->show();
        return w;
    }
    // Writes yedekleme.dat as a single quoted record line. That is the same form targetChoice
    // expects the window itself to write, so the window reads it back at its next load.
    void saveTarget(const QString& target)
    {
        writeFile(program_ + QStringLiteral("/yedekleme.dat"), recordLine({target}));
    }
    // A backup by hand through a window of its own; the archive's path.
    QString takeBackup()
    {
        ScriptedSeam seam;
        saveTarget(target_);
        const QStringList before = archivesBelow(target_);
        // The target is saved before the window opens, since the window picks up the saved target
        // when it loads.
        auto w = open();
        seam.modalHandlers.push_back(untilClosed());
        click(w.get(), "Command2");
        QStringList after = archivesBelow(target_);
        // Removes each archive that was already there, so only this run's archive is left. Example
        // from takenNamesGetANumber: before {…1153.vmd}, after {…1153.vmd, …1153-2.vmd}, which
        // leaves {…1153-2.vmd}.
        for (const QString& a : before)
            after.removeOne(a);
        if (after.size() != 1 || seam.endCalls != 1 || seam.lastExitCode != 0)
            return QString();
        return after.first();
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startShowsFolderTargetAndList();
    void startEndsWithoutTheCode();
    void targetChoice();
    void closeSavesTheTarget();
    void backupRefused_data();
    void backupRefused();
    void backupThenRestore();
    void restoreFromAPickedFile();
    void failedRestoreWritesNothing_data();
    void failedRestoreWritesNothing();
    void missingArchive();
    void takenNamesGetANumber();
    void failedBackupIsNotListed();
    void backupFailingItsTestLeavesNothing();
    void refusedStartClosesNothingOpen();
    void removeRecords();
    void unattended_data();
    void unattended();
    void unusablePathsRefused_data();
    void unusablePathsRefused();
    void backupPacksWhatTheFolderHolds();
    void backupFailsNamingWhatItCannotRead_data();
    void backupFailsNamingWhatItCannotRead();
    void restoreIsAllOrNothing();
    void stopDuringRestoreChangesNothing();
    void killedRestoreIsUndoneAtTheNextStart();
    void craftedArchivesRefused_data();
    void craftedArchivesRefused();
    void connectionFileStaysTheDesks();
    void listedArchiveOfAnotherUserRefused();
    void targetInsideTheProgramFolderRefused();
};

// Installed once for the whole run. stopDuringRestoreChangesNothing raises SIGTERM in this very
// process, and under the default action that signal would end the test program.
void TestBackupWindow::initTestCase()
{
    // As the program does: termination signals become a request to stop,
    // and SIGXFSZ is ignored.
    QVERIFY(backup::Interruption::install());
}

// Runs before every test and every data row. fresh() first removes the previous folder, so each
// case starts from the installer layout plus the user files of makeProgramFolder. A failed setup
// program fails the test here.
void TestBackupWindow::init()
{
    program_ = folders_.fresh(QStringLiteral("program"));
    QVERIFY(makeProgramFolder(program_));
    target_ = folders_.fresh(QStringLiteral("hedef"));
}

// The clock and the folder chooser are set on the classes, not on one window. takenNamesGetANumber
// and targetChoice replace them, and without the reset their hooks would reach every later test.
void TestBackupWindow::cleanup()
{
    BackupWindow::setClock({});
    QoraZip::setFolderChooser({});
}

// The list file holds two records, and the window is expected to show them in file order with the
// columns date, time and path. The edit and restore buttons stay disabled until a row is selected.
void TestBackupWindow::startShowsFolderTargetAndList()
{
    ScriptedSeam seam;
    saveTarget(target_);
    writeFile(program_ + QStringLiteral("/yedekleme.lst"),
              recordLine({"01.02.2026", "09:05:03", "/y/122026.953.vmd"}) +
                  recordLine({"08.12.2026", "21:05:03", "/y/8122026.2153.vmd"}));
    // The code is surrounded by other words, a leading option and a trailing Turkish word, and the
    // window still shows. So load accepts the code with other words around it.
    auto w = open(QStringLiteral("-x ") + kCode + QStringLiteral(" başka"));
    QVERIFY(w->isVisible());
    QCOMPARE(child<QLineEdit>(w.get(), "Text2")->text(), program_);
    QCOMPARE(child<QLineEdit>(w.get(), "Text1")->text(), target_);
    auto* list = child<QTreeWidget>(w.get(), "ListView1");
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("08.12.2026"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("21:05:03"));
    QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("/y/8122026.2153.vmd"));
    QVERIFY(!child<QPushButton>(w.get(), "Command3")->isEnabled());
    QVERIFY(!child<QPushButton>(w.get(), "Command4")->isEnabled());
    clickRow(w.get(), 0);
    QVERIFY(child<QPushButton>(w.get(), "Command3")->isEnabled());
    QVERIFY(child<QPushButton>(w.get(), "Command4")->isEnabled());
    QVERIFY(seam.messages.isEmpty());
    QCOMPARE(seam.endCalls, 0);
}

// Each line gets a fresh seam, so the counts checked belong to that line alone. Every one of these
// lines ends the program with status 0 and no message or dialog.
void TestBackupWindow::startEndsWithoutTheCode()
{
    for (const QString& line :
         {QString(), QStringLiteral("4710265838"), QStringLiteral("OtoYedekAl")}) {
        ScriptedSeam seam;
        auto w = open(line);
        QVERIFY2(!w->isVisible(), qPrintable(line));
        QCOMPARE(seam.endCalls, 1);
        QCOMPARE(seam.lastExitCode, 0);
        QVERIFY(seam.messages.isEmpty());
        QVERIFY(seam.modalShown.isEmpty());
    }
}

// The chooser stub captures `answer` and `titles` by reference. Each later assignment to `answer`
// changes what the next Command1 click receives, and every call records its title, so the three
// titles prove the chooser was asked three times.
void TestBackupWindow::targetChoice()
{
    ScriptedSeam seam;
    QString answer = target_;
    QStringList titles;
    QoraZip::setFolderChooser([&](const QString& title, const QString&) {
        titles << title;
        return answer;
    });
    auto w = open();
    const QString dat = program_ + QStringLiteral("/yedekleme.dat");
    click(w.get(), "Command1");
    QCOMPARE(child<QLineEdit>(w.get(), "Text1")->text(), target_);
    QCOMPARE(readFile(dat), recordLine({target_}));
    // An empty answer stands for a cancelled chooser. Both the field and yedekleme.dat must keep
    // the target chosen before.
    answer.clear();  // cancel: the saved target stays
    click(w.get(), "Command1");
    QCOMPARE(child<QLineEdit>(w.get(), "Text1")->text(), target_);
    QCOMPARE(readFile(dat), recordLine({target_}));
    QVERIFY(seam.messages.isEmpty());
    // A folder that no option string can carry is refused, and the saved
    // target stays too.
    answer = folders_.fresh(QStringLiteral("a|b"));
    click(w.get(), "Command1");
    QCOMPARE(child<QLineEdit>(w.get(), "Text1")->text(), target_);
    QCOMPARE(readFile(dat), recordLine({target_}));
    QCOMPARE(seam.messages.size(), 1);
    QVERIFY2(
        seam.messages[0].text.startsWith(QStringLiteral("BU KLASÖR YEDEKLEME HEDEFİ OLAMAZ.\n")),
        qPrintable(seam.messages[0].text));
    QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
    QCOMPARE(titles, (QStringList{"Nereye Yedek Alınsın?", "Nereye Yedek Alınsın?",
                                  "Nereye Yedek Alınsın?"}));
}

// Checks that the target typed into the field is saved both by the close button and by closing the
// window. Each block has its own seam and window, and both are destroyed at the closing brace.
void TestBackupWindow::closeSavesTheTarget()
{
    const QString dat = program_ + QStringLiteral("/yedekleme.dat");
    {
        ScriptedSeam seam;
        auto w = open();
        // A quote in the path tests the record quoting. recordLine doubles it, so /medya/"flas" is
        // stored as "/medya/""flas""" followed by CR LF.
        QTest::keyClicks(child<QLineEdit>(w.get(), "Text1"), QStringLiteral("/medya/\"flas\""));
        click(w.get(), "Command5");
        QCOMPARE(readFile(dat), recordLine({"/medya/\"flas\""}));
        QCOMPARE(seam.endCalls, 1);
    }
    {
        ScriptedSeam seam;
        auto w = open();
        QCOMPARE(child<QLineEdit>(w.get(), "Text1")->text(), QStringLiteral("/medya/\"flas\""));
        child<QLineEdit>(w.get(), "Text1")->setText(target_);
        // Closing the window without Command5 must save the field too. No end call is checked
        // here.
        w->close();
        QCOMPARE(readFile(dat), recordLine({target_}));
    }
}

// The target column holds "-" to mean that no target file is written at all. An empty string is
// its own row: a file whose single field is empty.
void TestBackupWindow::backupRefused_data()
{
    QTest::addColumn<QString>("target");  // "-" for no target file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("no target") << QStringLiteral("-") << QStringLiteral("YEDEKLEME HEDEFİ SEÇİN");
    QTest::newRow("empty target") << QString() << QStringLiteral("YEDEKLEME HEDEFİ SEÇİN");
    QTest::newRow("target gone")
        << QStringLiteral("/yok/artık")
        << QStringLiteral(
               "YEDEKLEME HEDEFİNE ULAŞILAMIYOR.KLASÖRÜN VAR OLDUĞUNDAN EMİN OLUN!\n/yok/artık");
    // A relative path is refused as unreachable and named in the message, without being resolved
    // against the working folder.
    QTest::newRow("relative target")
        << QStringLiteral("hedef")
        << QStringLiteral(
               "YEDEKLEME HEDEFİNE ULAŞILAMIYOR.KLASÖRÜN VAR OLDUĞUNDAN EMİN OLUN!\nhedef");
}

// Nothing may change in the program folder, no modal window may open, the program must not end,
// and the target must stay empty.
void TestBackupWindow::backupRefused()
{
    QFETCH(QString, target);
    QFETCH(QString, message);
    ScriptedSeam seam;
    if (target != QLatin1String("-"))
        saveTarget(target);
    const auto before = snapshot(program_);
    auto w = open();
    click(w.get(), "Command2");
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].text, message);
    QCOMPARE(seam.messages[0].title, QStringLiteral("HATA"));
    QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
    QVERIFY(seam.modalShown.isEmpty());
    QCOMPARE(seam.endCalls, 0);
    QCOMPARE(snapshot(program_), before);
    QVERIFY(QDir(target_).isEmpty());
}

void TestBackupWindow::backupThenRestore()
{
    ScriptedSeam seam;
    saveTarget(target_);
    const QByteArray earlier = recordLine({"01.02.2026", "09:05:03", "/eski/122026.953.vmd"});
    writeFile(program_ + QStringLiteral("/yedekleme.lst"), earlier);
    const auto before = snapshot(program_);
    const auto beforeContent = contentOf(program_);
    // Confirms that velmora starts out executable. Otherwise the later check that the restore
    // gives the bit back would prove nothing.
    QVERIFY(before.value(QStringLiteral("velmora")).executable);

    // The bar only moves forward and ends full, across both jobs.
    QList<int> bar;
    // Samples the bar's value on every poll of qWaitFor while the progress window is open, and
    // once more after it closes. The QPointer turns null if the dialog is deleted, which ends the
    // wait.
    seam.modalHandlers.push_back([&](QDialog* d) {
        auto* cubuk = d->findChild<QProgressBar*>(QStringLiteral("Cubuk"));
        QPointer<QDialog> p(d);
        (void)QTest::qWaitFor(
            [&] {
                if (p && cubuk)
                    bar << cubuk->value();
                return !p || !p->isVisible();
            },
            180000);
        if (p && cubuk)
            bar << cubuk->value();
        return int(QDialog::Accepted);
    });
    auto w = open();
    // The click runs the whole job before it returns, so the dates read before and after bound the
    // day the run started.
    const QString dayBefore = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    click(w.get(), "Command2");
    const QString dayAfter = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));

    QCOMPARE(seam.modalShown, QStringList{"Progressing"});
    QVERIFY(!bar.isEmpty());
    QVERIFY(std::is_sorted(bar.begin(), bar.end()));
    QCOMPARE(bar.last(), 100);
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].icon, seam::Icon::Information);
    QCOMPARE(seam.messages[0].title, QStringLiteral("yedekle"));
    QCOMPARE(seam.messages[0].text,
             QStringLiteral("YEDEK ALMA İŞLEMİ TAMAMLANDI.\n"
                            "SAĞLIKLI BİR KULLANIM İÇİN PROGRAMINIZI TEKRAR BAŞLATIN."));
    QCOMPARE(seam.endCalls, 1);
    QCOMPARE(seam.lastExitCode, 0);

    const QStringList archives = archivesBelow(target_);
    QCOMPARE(archives.size(), 1);
    const QString archive = archives.first();
    // The run may straddle midnight; its folder is named after its start.
    const QString day = QFileInfo(QFileInfo(archive).absolutePath()).fileName();
    QVERIFY2(day == dayBefore || day == dayAfter, qPrintable(archive));
    QCOMPARE(QFileInfo(archive).absolutePath(), target_ + QLatin1Char('/') + day);
    // The file name is digits, a dot, digits and .vmd, with no leading zero, as in
    // 8122026.2153.vmd.
    QVERIFY2(QRegularExpression(QStringLiteral("^[1-9]\\d*\\.\\d+\\.vmd$"))
                 .match(QFileInfo(archive).fileName())
                 .hasMatch(),
             qPrintable(archive));
    QVERIFY(sevenZipAccepts(archive));
    const QString unpacked = folders_.fresh(QStringLiteral("7z"));
    (void)sevenZipContents(archive, unpacked);
    // Compared through contentOf on both sides, because database files hold the same rows in
    // different bytes. Executable bits are left out because they come from 7-Zip's extraction.
    QCOMPARE(bytesOf(contentOf(unpacked)), bytesOf(beforeContent));

    const QByteArray list = readFile(program_ + QStringLiteral("/yedekleme.lst"));
    // The new record follows the earlier one. recordLine({day}).chopped(2) drops the CR LF,
    // leaving "08.12.2026", and the `,"` that follows opens the time field. The line must end with
    // the archive's own path.
    QVERIFY2(list.startsWith(earlier + recordLine({day}).chopped(2) + ",\"") &&
                 list.endsWith(",\"" + archive.toUtf8() + "\"\r\n"),
             list.constData());
    QCOMPARE(list.count('\n'), 2);
    QCOMPARE(readFile(program_ + QStringLiteral("/yedekleme.dat")), recordLine({target_}));

    // Damage the folder, then restore the backup from the list.
    writeFile(program_ + QStringLiteral("/firmalar.mdb"),
              readFile(program_ + QStringLiteral("/firmalar.mdb")) + "bozuk");
    QVERIFY(QFile::remove(program_ + QStringLiteral("/belgeler/iç/veri.bin")));
    QVERIFY(QFile::remove(program_ + QStringLiteral("/.gizli/ayar")));
    QVERIFY(QFile::setPermissions(program_ + QStringLiteral("/velmora"),
                                  QFile::ReadOwner | QFile::WriteOwner));
    writeFile(program_ + QStringLiteral("/prgcik.dat"), "eski işaret");
    saveTarget(QStringLiteral("/başka/hedef"));

    // The first window is destroyed before the seam is cleared and a second window opens. That
    // second window reads the damaged target, as the next check confirms.
    w.reset();
    seam.clear();
    seam.modalHandlers.push_back(untilClosed());
    seam.answers = {seam::Answer::Yes};
    w = open();
    QCOMPARE(child<QLineEdit>(w.get(), "Text1")->text(), QStringLiteral("/başka/hedef"));
    // Row 1 is the backup just taken, because the earlier record comes first in the list.
    clickRow(w.get(), 1);
    click(w.get(), "Command4");

    QCOMPARE(seam.messages.size(), 2);
    QCOMPARE(seam.messages[0].text, QStringLiteral("SEÇİLİ YEDEK GERİ YÜKLENSİN Mİ?"));
    QCOMPARE(seam.messages[0].icon, seam::Icon::Question);
    QCOMPARE(seam.messages[0].buttons, seam::Buttons::YesNo);
    QCOMPARE(seam.messages[1].icon, seam::Icon::Information);
    QCOMPARE(seam.messages[1].text,
             QStringLiteral("VERİLERİN YEDEKTEN GERİ YÜKLENMESİ TAMAMLANDI.\n"
                            "PROGRAM KAPATIP TEKRAR AÇINIZ."));
    QCOMPARE(seam.modalShown, QStringList{"Progressing"});
    QCOMPARE(seam.endCalls, 1);
    QCOMPARE(seam.lastExitCode, 0);

    // Every file as it was at the backup, executables still executable, the
    // target of the archive, the archive's list with the backups taken
    // since, and an empty marker.
    auto expected = beforeContent;
    // The restore leaves prgcik.dat empty, so the expectation gets an empty entry that is not
    // executable.
    expected.insert(QStringLiteral("prgcik.dat"), {});
    // yedekleme.lst is not rolled back to its state at the backup. It keeps the list as it is now,
    // the new record included.
    expected[QStringLiteral("yedekleme.lst")].bytes = list;
    const auto after = contentOf(program_);
    QVERIFY2(after == expected, qPrintable(differences(expected, after)));
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/.yedekle-calisma")));
}

void TestBackupWindow::restoreFromAPickedFile()
{
    const QString archive = takeBackup();
    QVERIFY(!archive.isEmpty());
    const auto atBackup = contentOf(program_);
    // Changes one file after the backup, so a restore that does not happen can be told apart from
    // one that does.
    writeFile(program_ + QStringLiteral("/belgeler/ağaç ve çiçek.txt"), "değişti");

    ScriptedSeam seam;
    auto w = open();
    // A cancelled file dialog does nothing.
    seam.modalHandlers.push_back(pickFile(QString()));
    click(w.get(), "Command6");
    QCOMPARE(seam.modalShown, QStringList{"dosyaAc"});
    QVERIFY(seam.messages.isEmpty());

    // A question answered No does nothing either.
    seam.modalHandlers.push_back(pickFile(archive));
    seam.answers = {seam::Answer::No};
    // This time the dialog picks the archive, but the question is answered No, so the changed file
    // must keep its new content.
    click(w.get(), "Command6");
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].icon, seam::Icon::Information);
    QCOMPARE(seam.messages[0].text, QStringLiteral("SEÇİLİ YEDEK GERİ YÜKLENSİN Mİ?"));
    QCOMPARE(readFile(program_ + QStringLiteral("/belgeler/ağaç ve çiçek.txt")),
             QByteArray("değişti"));

    seam.clear();
    seam.modalHandlers.push_back(pickFile(archive));
    seam.modalHandlers.push_back(untilClosed());
    seam.answers = {seam::Answer::Yes};
    click(w.get(), "Command6");
    QCOMPARE(seam.modalShown, (QStringList{"dosyaAc", "Progressing"}));
    QCOMPARE(seam.endCalls, 1);
    QCOMPARE(seam.lastExitCode, 0);
    QCOMPARE(seam.messages.last().text,
             QStringLiteral("VERİLERİN YEDEKTEN GERİ YÜKLENMESİ TAMAMLANDI.\n"
                            "PROGRAM KAPATIP TEKRAR AÇINIZ."));
    auto expected = atBackup;
    expected.insert(QStringLiteral("prgcik.dat"), {});
    const auto after = contentOf(program_);
    QVERIFY2(after == expected, qPrintable(differences(expected, after)));
}

void TestBackupWindow::failedRestoreWritesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("wrong password") << QStringLiteral("password");
    QTest::newRow("damaged archive") << QStringLiteral("damaged");
    QTest::newRow("not an archive") << QStringLiteral("garbage");
}

void TestBackupWindow::failedRestoreWritesNothing()
{
    QFETCH(QString, kind);
    // All three kinds are restored from the same path below the target, picked through the file
    // dialog.
    QString archive = target_ + QStringLiteral("/sorunlu.vmd");
    if (kind == QLatin1String("password")) {
        // Another writer's archive of the same names under another password.
        const QString other = folders_.fresh(QStringLiteral("başka"));
        writeFile(other + QStringLiteral("/firmalar.mdb"), "YANLIŞ");
        writeFile(other + QStringLiteral("/yeni.txt"), "yeni");
        // Stores same-named files under another password with ZipCrypto. 7-Zip's own exit code 0
        // confirms the archive itself is valid.
        const Run r =
            run(QStringLiteral("7z"),
                {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mem=ZipCrypto"),
                 QStringLiteral("-pbaskasi"), archive, other + QStringLiteral("/firmalar.mdb"),
                 other + QStringLiteral("/yeni.txt")});
        QCOMPARE(r.exitCode, 0);
    } else if (kind == QLatin1String("damaged")) {
        const QString good = takeBackup();
        QVERIFY(!good.isEmpty());
        QByteArray bytes = readFile(good);
        // Flips bits in 64 bytes starting at the middle of a good archive, for example 0x41 ^ 0x5A
        // = 0x1B. The check below confirms that 7-Zip rejects the result too.
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
            bytes[i] = char(bytes[i] ^ 0x5A);
        writeFile(archive, bytes);
        QVERIFY(!sevenZipAccepts(archive));  // the peer sees the damage too
    } else {
        writeFile(archive, noise(100000, 11));
    }
    // Both files are changed before the snapshot, so any write by a failed restore would show in
    // the byte comparison.
    writeFile(program_ + QStringLiteral("/firmalar.mdb"),
              readFile(program_ + QStringLiteral("/firmalar.mdb")) + "sonradan");
    writeFile(program_ + QStringLiteral("/prgcik.dat"), "eski işaret");
    const auto before = snapshot(program_);

    ScriptedSeam seam;
    auto w = open();
    seam.modalHandlers.push_back(pickFile(archive));
    seam.modalHandlers.push_back(untilClosed());
    seam.answers = {seam::Answer::Yes};
    click(w.get(), "Command6");

    QCOMPARE(seam.modalShown, (QStringList{"dosyaAc", "Progressing"}));
    QVERIFY(!progressWindowOpen());
    const RecordedMessage last = seam.messages.last();
    QCOMPARE(last.icon, seam::Icon::Critical);
    QCOMPARE(last.title, QStringLiteral("HATA"));
    // The message must carry a reason after the fixed first line, not the bare first line alone.
    QVERIFY2(last.text.startsWith(QStringLiteral("İŞLEM BAŞARISIZ OLDU.\n")) &&
                 last.text.size() > QStringLiteral("İŞLEM BAŞARISIZ OLDU.\n").size(),
             qPrintable(last.text));
    QCOMPARE(seam.endCalls, 0);
    const auto after = snapshot(program_);
    QVERIFY2(after == before, qPrintable(differences(before, after)));

    // The program stays usable: a good restore still works afterwards.
    QVERIFY(w->isVisible());
    QVERIFY(child<QPushButton>(w.get(), "Command6")->isEnabled());
}

void TestBackupWindow::missingArchive()
{
    ScriptedSeam seam;
    // The listed path lies below the target but was never written.
    writeFile(program_ + QStringLiteral("/yedekleme.lst"),
              recordLine({"08.12.2026", "21:05:03", target_ + QStringLiteral("/taşındı.vmd")}));
    auto w = open();
    clickRow(w.get(), 0);
    seam.answers = {seam::Answer::Yes};
    click(w.get(), "Command4");
    // The first message is the question answered Yes, the second the refusal. No progress window
    // opens, and the marker prgcik.dat is not created.
    QCOMPARE(seam.messages.size(), 2);
    QCOMPARE(seam.messages[1].text,
             QStringLiteral("YEDEK DOSYASINA ULAŞILAMIYOR.SİLİNMEDİĞİNDEN EMİN OLUN!"));
    QCOMPARE(seam.messages[1].icon, seam::Icon::Critical);
    QVERIFY(seam.modalShown.isEmpty());
    QCOMPARE(seam.endCalls, 0);
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/prgcik.dat")));
}

void TestBackupWindow::takenNamesGetANumber()
{
    // Names without leading zeros collide: 01:15:03 and 11:05:03 both give
    // 8122026.1153.vmd. The second backup must not go into the first archive.
    const QDate day(2026, 12, 8);
    // The lambda captures `day` by reference and returns a fixed moment, so the archive name is
    // known in advance.
    BackupWindow::setClock([&] { return QDateTime(day, QTime(1, 15, 3)); });
    const QString first = takeBackup();
    QCOMPARE(first, target_ + QStringLiteral("/08.12.2026/8122026.1153.vmd"));
    const QByteArray firstBytes = readFile(first);

    BackupWindow::setClock([&] { return QDateTime(day, QTime(11, 5, 3)); });
    const QString second = takeBackup();
    // The taken name gets a -2 suffix before .vmd, and the first archive's bytes stay unchanged.
    QCOMPARE(second, target_ + QStringLiteral("/08.12.2026/8122026.1153-2.vmd"));
    QCOMPARE(readFile(first), firstBytes);
    QVERIFY(sevenZipAccepts(first));
    QVERIFY(sevenZipAccepts(second));
    QCOMPARE(readFile(program_ + QStringLiteral("/yedekleme.lst")),
             recordLine({"08.12.2026", "01:15:03", first}) +
                 recordLine({"08.12.2026", "11:05:03", second}));

    // And a third in the same second after those.
    const QString third = takeBackup();
    // The third backup runs with the same clock, so it gets the next number, -3.
    QCOMPARE(third, target_ + QStringLiteral("/08.12.2026/8122026.1153-3.vmd"));
}

void TestBackupWindow::failedBackupIsNotListed()
{
    // A file-size limit below the archive's size: the job fails writing, and
    // the failure is reported, in Turkish first, instead of a finished backup.
    ScriptedSeam seam;
    saveTarget(target_);
    auto w = open();
    seam.modalHandlers.push_back(untilClosed());
    // The limit applies to this process, which runs the job. initTestCase ignores SIGXFSZ, so a
    // write past the limit fails with an error instead of ending the test program.
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 200000;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    click(w.get(), "Command2");
    // Put back as soon as the click returns, because the job has ended by then. Later tests then
    // write files of any size.
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    QCOMPARE(seam.modalShown, QStringList{"Progressing"});
    QVERIFY(!progressWindowOpen());
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
    QCOMPARE(seam.messages[0].title, QStringLiteral("HATA"));
    QCOMPARE(seam.messages[0].text,
             QStringLiteral("İŞLEM BAŞARISIZ OLDU.\nYEDEK DOSYASI YAZILAMADI: HEDEF DİSK DOLU YA "
                            "DA SALT OKUNUR OLABİLİR."));
    QCOMPARE(seam.endCalls, 0);
    // Neither the list nor anything in the target nor the work folder may remain after the failed
    // write.
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/yedekleme.lst")));
    QVERIFY(QDir(target_).isEmpty());
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/.yedekle-calisma")));
}

void TestBackupWindow::backupFailingItsTestLeavesNothing()
{
    // The archive is damaged between its compression and its test: the run
    // fails, and neither the archive nor the dated folder it made is left,
    // since nothing would ever refer to them.
    ScriptedSeam seam;
    saveTarget(target_);
    const QString earlier = target_ + QStringLiteral("/önceki.vmd");
    writeFile(earlier, "önceki yedek");
    auto w = open();
    auto* control = child<QoraZip>(w.get(), "QoraZip1");
    QStringList damaged;
    // Damages each new archive on the first successful Finished. The `damaged` guard keeps later
    // Finished signals, such as that of the test job, from damaging it again.
    connect(control, &QoraZip::Finished, this, [&](int code) {
        if (code != 0 || !damaged.isEmpty())
            return;
        damaged = archivesBelow(target_);
        damaged.removeOne(earlier);
        for (const QString& a : damaged) {
            QByteArray bytes = readFile(a);
            for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
                bytes[i] = char(bytes[i] ^ 0x5A);
            writeFile(a, bytes);
        }
    });
    seam.modalHandlers.push_back(untilClosed());
    click(w.get(), "Command2");

    QCOMPARE(damaged.size(), 1);
    QVERIFY(!progressWindowOpen());
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
    QVERIFY2(seam.messages[0].text.startsWith(QStringLiteral("İŞLEM BAŞARISIZ OLDU.\n")),
             qPrintable(seam.messages[0].text));
    QCOMPARE(seam.endCalls, 0);
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/yedekleme.lst")));
    QCOMPARE(archivesBelow(target_), QStringList{earlier});
    // Only the archive that was already there remains. The dated folder this run created is gone
    // as well.
    QCOMPARE(QDir(target_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"önceki.vmd"});
}

void TestBackupWindow::refusedStartClosesNothingOpen()
{
    // A job of the compression engine already runs when YEDEK AL is clicked.
    const QString big = folders_.fresh(QStringLiteral("büyük"));
    // Six files of 8 << 20 = 8388608 noise bytes each. Random noise gives a compression job that
    // lasts long enough to still be running at the click.
    for (int i = 0; i < 6; ++i)
        writeFile(big + QStringLiteral("/parça%1.bin").arg(i), noise(8 << 20, 100 + i));
    const QString out = folders_.fresh(QStringLiteral("meşgul"));

    ScriptedSeam seam;
    saveTarget(target_);
    auto w = open();
    auto* control = child<QoraZip>(w.get(), "QoraZip1");
    QSignalSpy finished(control, &QoraZip::Finished);
    // Calls the control directly. Its Finished signal belongs to that direct job, not to a backup
    // started by the window.
    control->QoraZipResume();  // both engines prepared, so the pause follows the start at once
    control->QoraZipCompress(
        QStringLiteral("<recurse-on-subfolders><zip-compression-mode=create-new-zipfile>"
                       "<compression-level=9><directory-with-the-files-to-compress=") +
        big + QStringLiteral("><destination-directory=") + out +
        QStringLiteral("><destination-zipfile=meşgul.zip><files-selection=*.*>"));
    // Held until YEDEK AL has been refused, however fast the machine.
    control->QoraZipPause();
    seam.modalHandlers.push_back(untilClosed());
    click(w.get(), "Command2");
    // Resumed only after the refusal, so the direct job cannot finish before Command2 is clicked.
    control->QoraZipResume();

    QVERIFY(seam.modalShown.isEmpty());
    QVERIFY(!progressWindowOpen());
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
    QCOMPARE(seam.messages[0].text,
             QStringLiteral("İŞLEM BAŞARISIZ OLDU.\nSIKIŞTIRMA DENETİMİ BAŞKA BİR İŞİ "
                            "SÜRDÜRÜYOR. O İŞ BİTTİKTEN SONRA TEKRAR DENEYİNİZ."));
    QCOMPARE(seam.endCalls, 0);
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/yedekleme.lst")));

    // The other job's end does not reach the window as its own.
    QVERIFY(finished.wait(180000) || finished.size() == 1);
    // Lets queued events be delivered, so a Finished that reached the window would show up as a
    // message or an end call.
    QTest::qWait(50);
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.endCalls, 0);
}

void TestBackupWindow::removeRecords()
{
    const QString kept = target_ + QStringLiteral("/08.12.2026/başka.vmd");
    const QString removed = target_ + QStringLiteral("/08.12.2026/Kopya.vmd");
    writeFile(removed, "arşiv");
    // A record with an unclosed quote. It is still listed as a row, and it must survive the
    // removal unchanged.
    const QByteArray malformed = "\"09.12.2026\",\"yarım kayıt\r\n";
    const QByteArray keptLine = recordLine({"08.12.2026", "10:00:00", kept});
    // Four rows: the malformed one, the path to remove, one to keep, and the path to remove in
    // upper case. Row 1 is the path to remove.
    writeFile(program_ + QStringLiteral("/yedekleme.lst"),
              malformed + recordLine({"08.12.2026", "11:00:00", removed}) + keptLine +
                  recordLine({"08.12.2026", "12:00:00", removed.toUpper()}));
    const QByteArray before = readFile(program_ + QStringLiteral("/yedekleme.lst"));

    ScriptedSeam seam;
    auto w = open();
    auto* list = child<QTreeWidget>(w.get(), "ListView1");
    QCOMPARE(list->topLevelItemCount(), 4);
    clickRow(w.get(), 1);

    // A No answer must leave the list file byte for byte as it was, and the list with four rows.
    seam.answers = {seam::Answer::No};
    click(w.get(), "Command3");
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].text, QStringLiteral("Seçmiş Olduğunuz Yedek Birimi Silinsin mi?"));
    QCOMPARE(seam.messages[0].title, QStringLiteral("UYARI"));
    QCOMPARE(seam.messages[0].icon, seam::Icon::Question);
    QCOMPARE(readFile(program_ + QStringLiteral("/yedekleme.lst")), before);
    QCOMPARE(list->topLevelItemCount(), 4);

    seam.answers = {seam::Answer::Yes};
    click(w.get(), "Command3");
    // Both records of that path, in any letter case, are gone; the others
    // stay byte for byte, the malformed one included; the archive stays.
    QCOMPARE(readFile(program_ + QStringLiteral("/yedekleme.lst")), malformed + keptLine);
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(1)->text(2), kept);
    // Only the records go. The archive file itself stays where it is.
    QVERIFY(QFileInfo::exists(removed));
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/yedek.yedek")));
    QVERIFY(!child<QPushButton>(w.get(), "Command3")->isEnabled());
    QVERIFY(!child<QPushButton>(w.get(), "Command4")->isEnabled());
    QCOMPARE(seam.endCalls, 0);
}

void TestBackupWindow::unattended_data()
{
    QTest::addColumn<bool>("withTarget");
    QTest::newRow("target saved") << true;
    QTest::newRow("no target") << false;
}

void TestBackupWindow::unattended()
{
    QFETCH(bool, withTarget);
    ScriptedSeam seam;
    if (withTarget)
        saveTarget(target_);
    seam.modalHandlers.push_back(untilClosed());
    // OtoYedekAl after the code asks for a backup without the window. The window never becomes
    // visible, and the program always ends once.
    auto w = open(kCode + QStringLiteral(" OtoYedekAl"));
    QVERIFY(!w->isVisible());
    QCOMPARE(seam.endCalls, 1);
    if (withTarget) {
        // No window and no message: only the progress window, then a silent end.
        QCOMPARE(seam.modalShown, QStringList{"Progressing"});
        QVERIFY(seam.messages.isEmpty());
        QCOMPARE(seam.lastExitCode, 0);
        const QStringList archives = archivesBelow(target_);
        QCOMPARE(archives.size(), 1);
        QVERIFY(sevenZipAccepts(archives.first()));
    } else {
        QVERIFY(seam.modalShown.isEmpty());
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].icon, seam::Icon::Information);
        QCOMPARE(
            seam.messages[0].text,
            QStringLiteral("YEDEKLEME HEDEFİ GİRİLMEDİĞİNDEN OTOMATİK YEDEKLEME ÇALIŞMAYACAK"));
        // With no target the run ends with a non-zero status after a single Information message,
        // and nothing is written to the target.
        QVERIFY(seam.lastExitCode != 0);
        QVERIFY(QDir(target_).isEmpty());
    }
}

// The rows cover odd characters in the program folder's name and in the target's name. A program
// name of "program" keeps the folder made by init.
void TestBackupWindow::unusablePathsRefused_data()
{
    QTest::addColumn<QString>("programName");  // below the private folder
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<QString>("message");
    const QString programMessage =
        QStringLiteral("PROGRAM KLASÖRÜNÜN YOLU YEDEKLEMEDE KULLANILAMIYOR.\n");
    const QString targetMessage = QStringLiteral("YEDEKLEME HEDEFİNİN YOLU KULLANILAMIYOR.\n");
    QTest::newRow("program folder with >") << "a>b"
                                           << "hedef" << programMessage;
    QTest::newRow("program folder with a quote") << "a\"b"
                                                 << "hedef" << programMessage;
    QTest::newRow("program folder with |") << "a|b"
                                           << "hedef" << programMessage;
    QTest::newRow("program folder with *") << "a*b"
                                           << "hedef" << programMessage;
    QTest::newRow("program folder with ?") << "a?b"
                                           << "hedef" << programMessage;
    QTest::newRow("program folder with two colons") << "a:b:c"
                                                    << "hedef" << programMessage;
    // A target name carrying `>` and `<` as the compression options use them, as the option string
    // in refusedStartClosesNothingOpen shows.
    QTest::newRow("target that injects options") << "program"
                                                 << "x><recurse-on-subfolders" << targetMessage;
    QTest::newRow("target with a line feed") << "program"
                                             << "satır\nbaşı" << targetMessage;
    QTest::newRow("target ending in a blank") << "program"
                                              << "hedef " << targetMessage;
}

void TestBackupWindow::unusablePathsRefused()
{
    // Refused before any job, with nothing made anywhere; a restore into
    // such a program folder is refused the same way.
    QFETCH(QString, programName);
    QFETCH(QString, targetName);
    QFETCH(QString, message);
    // Rows with another program name build a complete program folder under that name, so only the
    // path differs from an ordinary case.
    if (programName != QLatin1String("program")) {
        program_ = folders_.fresh(programName);
        QVERIFY(makeProgramFolder(program_));
    }
    // fresh() creates the target, so existence is never the reason it is refused.
    const QString target = folders_.fresh(targetName);
    ScriptedSeam seam;
    saveTarget(target);
    const auto before = snapshot(program_);
    auto w = open();
    click(w.get(), "Command2");
    QCOMPARE(seam.messages.size(), 1);
    QVERIFY2(seam.messages[0].text.startsWith(message), qPrintable(seam.messages[0].text));
    QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
    QCOMPARE(seam.messages[0].title, QStringLiteral("HATA"));
    QVERIFY(seam.modalShown.isEmpty());
    QCOMPARE(seam.endCalls, 0);
    QCOMPARE(snapshot(program_), before);
    QVERIFY(QDir(target).isEmpty());
    QVERIFY(QDir(target_).isEmpty());

    // The restore check runs only for the odd program folders. The archive is not a real archive,
    // and it is refused after the file dialog without any progress window, so its content never
    // matters.
    if (programName != QLatin1String("program")) {
        const QString archive = target_ + QStringLiteral("/yedek.vmd");
        writeFile(archive, "arşiv");
        seam.clear();
        seam.modalHandlers.push_back(pickFile(archive));
        seam.answers = {seam::Answer::Yes};
        click(w.get(), "Command6");
        QVERIFY2(seam.messages.last().text.startsWith(
                     QStringLiteral("PROGRAM KLASÖRÜNÜN YOLU GERİ YÜKLEMEDE KULLANILAMIYOR.\n")),
                 qPrintable(seam.messages.last().text));
        QCOMPARE(seam.modalShown, QStringList{"dosyaAc"});
        QCOMPARE(snapshot(program_), before);
    }
}

void TestBackupWindow::backupPacksWhatTheFolderHolds()
{
    // Symbolic links to files are packed with their content under the
    // link's name, a database kept elsewhere behind a link as a snapshot;
    // journals and the work folder of an earlier run are not packed.
    const QString elsewhere = folders_.fresh(QStringLiteral("başka-disk"));
    QVERIFY(QFile::rename(program_ + QStringLiteral("/firmalar.mdb"),
                          elsewhere + QStringLiteral("/firmalar.mdb")));
    QVERIFY(QFile::link(elsewhere + QStringLiteral("/firmalar.mdb"),
                        program_ + QStringLiteral("/firmalar.mdb")));
    writeFile(elsewhere + QStringLiteral("/kılavuz.pdf"), noise(20000, 5));
    QVERIFY(QFile::link(elsewhere + QStringLiteral("/kılavuz.pdf"),
                        program_ + QStringLiteral("/belgeler/kılavuz.pdf")));
    // A relative link target, resolved from the link's own folder belgeler, so it leads to ağaç ve
    // çiçek.txt.
    QVERIFY(QFile::link(QStringLiteral("ağaç ve çiçek.txt"),
                        program_ + QStringLiteral("/belgeler/kısayol.txt")));
    writeFile(program_ + QStringLiteral("/firmalar.mdb-journal"), noise(4096, 8));
    writeFile(program_ + QStringLiteral("/meltrabulten.mdb-wal"), noise(4096, 9));
    writeFile(program_ + QStringLiteral("/meltrabulten.mdb-shm"), noise(4096, 10));
    writeFile(program_ + QStringLiteral("/.yedekle-calisma/kopya/eski.txt"),
              "bir önceki çalışmadan");
    // Named like an extraction's temporary file, it must be left out. .qorakalsın below must be
    // packed, so the exclusion does not rest on the .qora prefix alone.
    writeFile(program_ + QStringLiteral("/belgeler/.qora0a1b2c3d"),
              "yarım kalmış bir açma işinden");
    writeFile(program_ + QStringLiteral("/belgeler/.qorakalsın"), "kullanıcının dosyası");

    const QString archive = takeBackup();
    QVERIFY(!archive.isEmpty());
    const QString unpacked = folders_.fresh(QStringLiteral("7z"));
    const auto packed = sevenZipContents(archive, unpacked);
    QCOMPARE(packed.value(QStringLiteral("belgeler/kılavuz.pdf")).bytes, noise(20000, 5));
    QCOMPARE(packed.value(QStringLiteral("belgeler/kısayol.txt")).bytes,
             QByteArray("Türkçe içerik\n"));
    QVERIFY(packed.contains(QStringLiteral("firmalar.mdb")));
    // Compares rows, not bytes, because the packed database is a snapshot read through the link.
    QCOMPARE(databaseRows(unpacked, QStringLiteral("firmalar.mdb")),
             databaseRows(program_, QStringLiteral("firmalar.mdb")));
    for (const QString& name : packed.keys())
        QVERIFY2(!name.contains(QLatin1String(".mdb-")) &&
                     !name.startsWith(QLatin1String(".yedekle")) &&
                     !name.endsWith(QLatin1String(".qora0a1b2c3d")),
                 qPrintable(name));
    QVERIFY(packed.contains(QStringLiteral("belgeler/.qorakalsın")));
    // The live files are untouched: the link is still a link, the journals
    // are still there.
    QVERIFY(QFileInfo(program_ + QStringLiteral("/firmalar.mdb")).isSymLink());
    QVERIFY(QFileInfo::exists(program_ + QStringLiteral("/firmalar.mdb-journal")));
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/.yedekle-calisma")));
}

void TestBackupWindow::backupFailsNamingWhatItCannotRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // Each row gives the start of the message. The test appends the full path of the file named.
    QTest::newRow("link that leads nowhere")
        << "dangling"
        << "İŞLEM BAŞARISIZ OLDU.\nSEMBOLİK BAĞ BİR DOSYAYA ULAŞMIYOR: ";
    QTest::newRow("link into a closed folder")
        << "closed"
        << "İŞLEM BAŞARISIZ OLDU.\nSEMBOLİK BAĞIN GÖSTERDİĞİ DOSYA OKUNAMIYOR: ";
    QTest::newRow("unreadable file") << "unreadable"
                                     << "İŞLEM BAŞARISIZ OLDU.\nDOSYA OKUNAMADI: ";
}

void TestBackupWindow::backupFailsNamingWhatItCannotRead()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QString named;
    if (kind == QLatin1String("dangling")) {
        named = program_ + QStringLiteral("/belgeler/kayıp.txt");
        // A link into the private temporary folder, to a file that is never created.
        QVERIFY(QFile::link(folders_.temp() + QStringLiteral("/yok.txt"), named));
    } else if (kind == QLatin1String("closed")) {
        const QString closed = folders_.fresh(QStringLiteral("kapalı"));
        writeFile(closed + QStringLiteral("/gizli.txt"), "gizli");
        // Mode 0 on the folder that holds the link's target, so the link itself can be read but
        // not followed.
        QVERIFY(::chmod(QFile::encodeName(closed).constData(), 0) == 0);
        named = program_ + QStringLiteral("/gizli-bağlantı.txt");
        QVERIFY(QFile::link(closed + QStringLiteral("/gizli.txt"), named));
    } else {
        named = program_ + QStringLiteral("/belgeler/kilitli.txt");
        writeFile(named, "okunamaz");
        QVERIFY(::chmod(QFile::encodeName(named).constData(), 0) == 0);
    }
    ScriptedSeam seam;
    saveTarget(target_);
    auto w = open();
    seam.modalHandlers.push_back(untilClosed());
    {
        // Drops the permission override only for the click. If the tests run as root, mode 0 would
        // otherwise not stop the read. The destructor puts the capabilities back.
        WithoutPermissionOverride asAUser;
        click(w.get(), "Command2");
    }
    QCOMPARE(seam.messages.size(), 1);
    QVERIFY2(seam.messages[0].text.startsWith(QString(message) + named),
             qPrintable(seam.messages[0].text));
    QCOMPARE(seam.endCalls, 0);
    QVERIFY(QDir(target_).isEmpty());
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/.yedekle-calisma")));
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/yedekleme.lst")));
}

void TestBackupWindow::restoreIsAllOrNothing()
{
    // A restore that cannot replace a file in a folder closed to writing:
    // every file it had already replaced goes back, and the message says so.
    const QString archive = takeBackup();
    QVERIFY(!archive.isEmpty());
    writeFile(program_ + QStringLiteral("/.gizli/ayar"), "sonradan değişti");
    writeFile(program_ + QStringLiteral("/belgeler/ağaç ve çiçek.txt"), "sonradan");
    writeFile(program_ + QStringLiteral("/belgeler/iç/veri.bin"), "sonradan");
    writeFile(program_ + QStringLiteral("/sonra-eklenen.txt"), "yeni");
    const QString closed = program_ + QStringLiteral("/belgeler/iç");
    // Mode 0555 leaves belgeler/iç readable but closed to writing, so replacing veri.bin fails
    // partway through.
    QVERIFY(::chmod(QFile::encodeName(closed).constData(), 0555) == 0);
    const auto before = snapshot(program_);

    ScriptedSeam seam;
    auto w = open();
    answerRestoreFromFile(seam, archive);
    {
        WithoutPermissionOverride asAUser;
        click(w.get(), "Command6");
    }
    ::chmod(QFile::encodeName(closed).constData(), 0755);
    const RecordedMessage last = seam.messages.last();
    QCOMPARE(last.icon, seam::Icon::Critical);
    QVERIFY2(last.text.startsWith(QStringLiteral(
                 "İŞLEM BAŞARISIZ OLDU.\nGERİ YÜKLEME TAMAMLANAMADI, PROGRAM KLASÖRÜ "
                 "ESKİ HALİNE GETİRİLDİ.\nDOSYA YERİNE KONAMADI: ")),
             qPrintable(last.text));
    QCOMPARE(seam.endCalls, 0);
    const auto after = snapshot(program_);
    QVERIFY2(after == before, qPrintable(differences(before, after)));
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/.yedekle-calisma")));

    // With the folder open again the same archive restores, and a file
    // added since stays.
    seam.clear();
    answerRestoreFromFile(seam, archive);
    click(w.get(), "Command6");
    QCOMPARE(seam.lastExitCode, 0);
    QCOMPARE(readFile(program_ + QStringLiteral("/belgeler/ağaç ve çiçek.txt")),
             QByteArray("Türkçe içerik\n"));
    QCOMPARE(readFile(program_ + QStringLiteral("/sonra-eklenen.txt")), QByteArray("yeni"));
}

void TestBackupWindow::stopDuringRestoreChangesNothing()
{
    // SIGTERM while the archive is extracted: the job is cancelled, nothing
    // is left and nothing changed, and the program ends with a non-zero
    // status.
    for (int i = 0; i < 4; ++i)
        writeFile(program_ + QStringLiteral("/büyük/parça%1.bin").arg(i), noise(8 << 20, 60 + i));
    const QString archive = takeBackup();
    QVERIFY(!archive.isEmpty());
    writeFile(program_ + QStringLiteral("/belgeler/ağaç ve çiçek.txt"), "sonradan");
    const auto before = snapshot(program_);

    ScriptedSeam seam;
    auto w = open();
    int starts = 0;
    connect(child<QoraZip>(w.get(), "QoraZip1"), &QoraZip::Progress, this, [&](int value) {
        // Counts Progress signals that carry 0, and stops at the second. The check of `starts`
        // afterwards makes a run with fewer such signals fail instead of passing without a stop.
        if (value == 0 && ++starts == 2)  // the extraction job begins
            ::raise(SIGTERM);
    });
    answerRestoreFromFile(seam, archive);
    click(w.get(), "Command6");
    QCOMPARE(starts, 2);
    QCOMPARE(seam.endCalls, 1);
    // 128 + SIGTERM, which is 143 on Linux, is the status expected after the stop.
    QCOMPARE(seam.lastExitCode, 128 + SIGTERM);
    QVERIFY(!progressWindowOpen());
    const auto after = snapshot(program_);
    QVERIFY2(after == before, qPrintable(differences(before, after)));
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/.yedekle-calisma")));
    // The stop request is used up, so a later test does not find it pending.
    QCOMPARE(backup::Interruption::pending(), 0);
}

void TestBackupWindow::killedRestoreIsUndoneAtTheNextStart()
{
    // A restore killed while it moved files in: the files it had replaced
    // lie aside in its work folder. The next start puts them back; after a
    // restore that had finished they are not wanted any more.
    const QString work = program_ + QStringLiteral("/.yedekle-calisma");
    // The work folder holds the earlier state of the replaced files under eski and a file under
    // geri. The program folder holds the replaced content, and one file was removed.
    writeFile(work + QStringLiteral("/eski/belgeler/ağaç ve çiçek.txt"), "önceki hali");
    writeFile(work + QStringLiteral("/eski/.gizli/ayar"), "önceki ayar");
    writeFile(work + QStringLiteral("/geri/belgeler/.not"), "henüz taşınmamış");
    writeFile(program_ + QStringLiteral("/belgeler/ağaç ve çiçek.txt"), "yedekten gelen");
    QVERIFY(QFile::remove(program_ + QStringLiteral("/.gizli/ayar")));
    const QByteArray note = readFile(program_ + QStringLiteral("/belgeler/.not"));
    {
        ScriptedSeam seam;
        auto w = open();
        QVERIFY(seam.messages.isEmpty());
    }
    QCOMPARE(readFile(program_ + QStringLiteral("/belgeler/ağaç ve çiçek.txt")),
             QByteArray("önceki hali"));
    QCOMPARE(readFile(program_ + QStringLiteral("/.gizli/ayar")), QByteArray("önceki ayar"));
    // The file under geri is not moved in. belgeler/.not keeps its content from before.
    QCOMPARE(readFile(program_ + QStringLiteral("/belgeler/.not")), note);
    QVERIFY(!QFileInfo::exists(work));

    writeFile(work + QStringLiteral("/eski/belgeler/ağaç ve çiçek.txt"), "önceki hali");
    // With a tamam file in the work folder, the restore counts as finished. The next start then
    // discards eski and keeps the restored content.
    writeFile(work + QStringLiteral("/tamam"), QByteArray());
    writeFile(program_ + QStringLiteral("/belgeler/ağaç ve çiçek.txt"), "yedekten gelen");
    {
        ScriptedSeam seam;
        auto w = open();
    }
    QCOMPARE(readFile(program_ + QStringLiteral("/belgeler/ağaç ve çiçek.txt")),
             QByteArray("yedekten gelen"));
    QVERIFY(!QFileInfo::exists(work));
}

namespace {

// An archive as a backup would hold `folder`, written by 7-Zip under the
// backup password.
bool packLikeABackup(const QString& folder, const QString& archive)
{
    // The paths go in as $0 and $1 of sh -c, so the shell does not split names with spaces or
    // Turkish letters. The cd makes the entries relative to the folder's root, as a backup's are.
    return run(QStringLiteral("sh"),
               {QStringLiteral("-c"),
                QStringLiteral("cd \"$0\" && 7z a -tzip -mem=ZipCrypto -p6054917328 \"$1\" ."),
                folder, archive})
               .exitCode == 0;
}

}  // namespace

void TestBackupWindow::craftedArchivesRefused_data()
{
    // What the archive holds instead of a backup of the folder, and the
    // words the refusal must carry.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("says");
    QTest::newRow("no databases") << QStringLiteral("no-databases")
                                  << QStringLiteral("firmalar.mdb: BULUNAMADI");
    QTest::newRow("another program's keyed database")
        << QStringLiteral("foreign-database") << QStringLiteral("PROGRAMIN TABLOLARI YOK");
    QTest::newRow("a folder for the company database")
        << QStringLiteral("database-folder")
        << QStringLiteral("/program/firmalar.mdb\nHİÇBİR DOSYA DEĞİŞTİRİLMEDİ.");
    QTest::newRow("a folder for a file") << QStringLiteral("folder-for-file")
                                         << QStringLiteral("BİR DOSYANIN YERİNE KLASÖR KONAMAZ");
    QTest::newRow("a file for a folder")
        << QStringLiteral("file-for-folder") << QStringLiteral("BİR KLASÖRÜN YERİNE DOSYA KONAMAZ");
    QTest::newRow("the work folder")
        << QStringLiteral("work-folder") << QStringLiteral("ÇALIŞMA DOSYASI VAR: .yedekle-calisma");
    QTest::newRow("a database journal")
        << QStringLiteral("journal") << QStringLiteral("ÇALIŞMA DOSYASI VAR: firmalar.mdb-journal");
    QTest::newRow("an extraction's temporary name")
        << QStringLiteral("extraction-temporary")
        << QStringLiteral("ÇALIŞMA DOSYASI VAR: belgeler/.qoraab12cd34");
}

void TestBackupWindow::craftedArchivesRefused()
{
    // Each archive passes the archive test; the restore refuses it before
    // any file moves, and the folder stays exactly as it was.
    QFETCH(QString, change);
    QFETCH(QString, says);
    const QString content = folders_.fresh(QStringLiteral("içerik"));
    // cp -a copies hidden files too, and keeps modes and links, so the archive starts as a
    // faithful copy of the program folder.
    QVERIFY(
        run(QStringLiteral("cp"), {QStringLiteral("-a"), program_ + QStringLiteral("/."), content})
            .exitCode == 0);
    // The three database files that the no-databases row removes from the copy.
    const QString databases[] = {QStringLiteral("firmalar.mdb"), QStringLiteral("parola.mdb"),
                                 QStringLiteral("meltrabulten.mdb")};
    if (change == QLatin1String("no-databases")) {
        for (const QString& d : databases)
            QVERIFY(QFile::remove(content + QLatin1Char('/') + d));
    } else if (change == QLatin1String("foreign-database")) {
        // Opens under the program's key, but holds none of the company tables.
        QVERIFY(QFile::remove(content + QStringLiteral("/firmalar.mdb")));
        QVERIFY(QFile::copy(content + QStringLiteral("/parola.mdb"),
                            content + QStringLiteral("/firmalar.mdb")));
    } else if (change == QLatin1String("database-folder")) {
        QVERIFY(QFile::remove(content + QStringLiteral("/firmalar.mdb")));
        writeFile(content + QStringLiteral("/firmalar.mdb/içinde"), "klasör");
    } else if (change == QLatin1String("folder-for-file")) {
        QVERIFY(QFile::remove(content + QStringLiteral("/boş.txt")));
        writeFile(content + QStringLiteral("/boş.txt/içinde"), "klasör");
    } else if (change == QLatin1String("file-for-folder")) {
        QVERIFY(QDir(content + QStringLiteral("/belgeler")).removeRecursively());
        writeFile(content + QStringLiteral("/belgeler"), "dosya");
    } else if (change == QLatin1String("work-folder")) {
        writeFile(content + QStringLiteral("/.yedekle-calisma/eski/firmalar.mdb"), "eski");
    } else if (change == QLatin1String("journal")) {
        writeFile(content + QStringLiteral("/firmalar.mdb-journal"), noise(2048, 5));
    } else {
        writeFile(content + QStringLiteral("/belgeler/.qoraab12cd34"), "yarım");
    }
    const QString archive = target_ + QStringLiteral("/hazırlanmış.vmd");
    QVERIFY(packLikeABackup(content, archive));
    QVERIFY(sevenZipAccepts(archive));
    // Taken after the archive is made, so the snapshot reflects the program folder at the moment
    // the restore starts.
    const auto before = snapshot(program_);

    ScriptedSeam seam;
    auto w = open();
    answerRestoreFromFile(seam, archive);
    click(w.get(), "Command6");
    const RecordedMessage last = seam.messages.last();
    QCOMPARE(last.icon, seam::Icon::Critical);
    QVERIFY2(last.text.startsWith(QStringLiteral("İŞLEM BAŞARISIZ OLDU.\n")) &&
                 last.text.contains(says),
             qPrintable(last.text));
    QCOMPARE(seam.endCalls, 0);
    const auto after = snapshot(program_);
    QVERIFY2(after == before, qPrintable(differences(before, after)));
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/.yedekle-calisma")));
}

void TestBackupWindow::connectionFileStaysTheDesks()
{
    // An archive holding a connection file (as older backups did): the
    // restore leaves the desk without one, and never packs the desk's own.
    const QString content = folders_.fresh(QStringLiteral("içerik"));
    QVERIFY(
        run(QStringLiteral("cp"), {QStringLiteral("-a"), program_ + QStringLiteral("/."), content})
            .exitCode == 0);
    // A connection file in the archive that the desk does not have. After the restore it must
    // still be absent.
    writeFile(content + QStringLiteral("/sunucu.dat"), "postgresql://eski@sunucu/rehber");
    const QString archive = target_ + QStringLiteral("/eski-sunucu.vmd");
    QVERIFY(packLikeABackup(content, archive));
    ScriptedSeam seam;
    {
        auto w = open();
        answerRestoreFromFile(seam, archive);
        click(w.get(), "Command6");
    }
    QCOMPARE(seam.lastExitCode, 0);
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/sunucu.dat")));

    // The desk's own is left out of the tree a backup packs.
    const QString mirror = folders_.fresh(QStringLiteral("ayna")) + QStringLiteral("/kopya");
    writeFile(program_ + QStringLiteral("/sunucu.dat"), "postgresql://masa@sunucu/rehber");
    // buildMirror is called directly with the database names and a connection for each name. An
    // empty string means success, and the mirror then holds the databases but not the desk's
    // sunucu.dat.
    QCOMPARE(backup::buildMirror(
                 program_, mirror, store::databaseFileNames(),
                 [this](const QString& name) { return store::databaseConnection(name, program_); },
                 {}),
             QString());
    QVERIFY(QFileInfo::exists(mirror + QStringLiteral("/firmalar.mdb")));
    QVERIFY(!QFileInfo::exists(mirror + QStringLiteral("/sunucu.dat")));
}

void TestBackupWindow::listedArchiveOfAnotherUserRefused()
{
    // A listed archive that another user has put in place of the desk's:
    // refused before its test, naming it; the folder unchanged.
    const passwd* nobody = ::getpwnam("nobody");
    // chown to another user needs root. Without it, or without the user nobody, the test is
    // skipped, not failed.
    if (!nobody || ::geteuid() != 0)
        QSKIP("needs root and the user nobody");
    const QString archive = takeBackup();
    QVERIFY(!archive.isEmpty());
    QVERIFY(::chown(QFile::encodeName(archive).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    const auto before = snapshot(program_);
    ScriptedSeam seam;
    auto w = open();
    clickRow(w.get(), 0);
    seam.answers = {seam::Answer::Yes};
    click(w.get(), "Command4");
    // The question comes first. The refusal names the archive, and no progress window opens.
    QCOMPARE(seam.messages.size(), 2);
    QCOMPARE(seam.messages[1].text,
             QStringLiteral("YEDEK DOSYASI BAŞKA BİR KULLANICIYA AİT, GERİ YÜKLENMEDİ.\n") +
                 archive);
    QCOMPARE(seam.modalShown, QStringList());
    QCOMPARE(snapshot(program_), before);

    // A link in its place is refused as well.
    QVERIFY(QFile::remove(archive));
    // The archive is replaced by a symbolic link to a system file. The same list row then restores
    // nothing.
    QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), archive));
    seam.clear();
    click(w.get(), "Command4");
    QVERIFY2(seam.lastText().startsWith(QStringLiteral("YEDEK DOSYASI SIRADAN BİR DOSYA DEĞİL")),
             qPrintable(seam.lastText()));
    QCOMPARE(snapshot(program_), before);
}

void TestBackupWindow::targetInsideTheProgramFolderRefused()
{
    // A target inside the program folder. It is created, so it exists, and it is still refused by
    // its place.
    const QString inside = program_ + QStringLiteral("/yedekler");
    QVERIFY(QDir().mkpath(inside));
    saveTarget(inside);
    const auto before = snapshot(program_);
    ScriptedSeam seam;
    auto w = open();
    click(w.get(), "Command2");
    QCOMPARE(seam.lastText(),
             QStringLiteral("YEDEKLEME HEDEFİ PROGRAM KLASÖRÜNÜN İÇİNDE OLAMAZ.\n") + inside);
    QCOMPARE(seam.messages.last().title, QStringLiteral("HATA"));
    QCOMPARE(seam.endCalls, 0);
    QCOMPARE(snapshot(program_), before);
}

// QTEST_MAIN creates the QApplication and the test object, then runs the private slots in order,
// with init and cleanup around each one.
QTEST_MAIN(TestBackupWindow)
#include "tst_backupwindow.moc"
