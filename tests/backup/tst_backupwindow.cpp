// The backup window driven as a user drives it: real program folders with
// the built programs and database files, real archives through the zip
// control and its engines, 7-Zip as the independent reader.

#include "BackupTestSupport.h"
#include "BackupWindow.h"
#include "QoraZip.h"
#include "ScriptedSeam.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace backuptest;
using backup::BackupWindow;

namespace {

const QString kCode = QStringLiteral("4710265839");

template <typename T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

void click(QWidget* w, const char* name)
{
    QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton);
}

void clickRow(QWidget* w, int row)
{
    auto* list = child<QTreeWidget>(w, "ListView1");
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (!item)
        qFatal("no row %d", row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

QMap<QString, QByteArray> bytesOf(const QMap<QString, FileFacts>& s)
{
    QMap<QString, QByteArray> out;
    for (auto it = s.begin(); it != s.end(); ++it)
        out.insert(it.key(), it.value().bytes);
    return out;
}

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
    return [file](QDialog* d) {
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

}  // namespace

class TestBackupWindow : public QObject {
    Q_OBJECT

    PrivateFolders folders_;
    QString program_;
    QString target_;

    std::unique_ptr<BackupWindow> open(const QString& commandLine = kCode)
    {
        auto w = std::make_unique<BackupWindow>(program_);
        if (w->load(commandLine))
            w->show();
        return w;
    }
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
        auto w = open();
        seam.modalHandlers.push_back(untilClosed());
        click(w.get(), "Command2");
        QStringList after = archivesBelow(target_);
        for (const QString& a : before)
            after.removeOne(a);
        if (after.size() != 1 || seam.endCalls != 1 || seam.lastExitCode != 0)
            return QString();
        return after.first();
    }

private slots:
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
};

void TestBackupWindow::init()
{
    program_ = folders_.fresh(QStringLiteral("program"));
    QVERIFY(makeProgramFolder(program_));
    target_ = folders_.fresh(QStringLiteral("hedef"));
}

void TestBackupWindow::cleanup()
{
    BackupWindow::setClock({});
    QoraZip::setFolderChooser({});
}

void TestBackupWindow::startShowsFolderTargetAndList()
{
    ScriptedSeam seam;
    saveTarget(target_);
    writeFile(program_ + QStringLiteral("/yedekleme.lst"),
              recordLine({"01.02.2026", "09:05:03", "/y/122026.953.vmd"})
                  + recordLine({"08.12.2026", "21:05:03", "/y/8122026.2153.vmd"}));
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

void TestBackupWindow::startEndsWithoutTheCode()
{
    for (const QString& line : {QString(), QStringLiteral("4710265838"), QStringLiteral("OtoYedekAl")}) {
        ScriptedSeam seam;
        auto w = open(line);
        QVERIFY2(!w->isVisible(), qPrintable(line));
        QCOMPARE(seam.endCalls, 1);
        QCOMPARE(seam.lastExitCode, 0);
        QVERIFY(seam.messages.isEmpty());
        QVERIFY(seam.modalShown.isEmpty());
    }
}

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
    answer.clear();  // cancel
    click(w.get(), "Command1");
    QCOMPARE(child<QLineEdit>(w.get(), "Text1")->text(), QString());
    QCOMPARE(readFile(dat), QByteArray("\"\"\r\n"));
    QCOMPARE(titles, (QStringList{"Nereye Yedek Alınsın?", "Nereye Yedek Alınsın?"}));
}

void TestBackupWindow::closeSavesTheTarget()
{
    const QString dat = program_ + QStringLiteral("/yedekleme.dat");
    {
        ScriptedSeam seam;
        auto w = open();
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
        w->close();
        QCOMPARE(readFile(dat), recordLine({target_}));
    }
}

void TestBackupWindow::backupRefused_data()
{
    QTest::addColumn<QString>("target");  // "-" for no target file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("no target") << QStringLiteral("-") << QStringLiteral("YEDEKLEME HEDEFİ SEÇİN");
    QTest::newRow("empty target") << QString() << QStringLiteral("YEDEKLEME HEDEFİ SEÇİN");
    QTest::newRow("target gone") << QStringLiteral("/yok/artık")
                                 << QStringLiteral("YEDEKLEME HEDEFİNE ULAŞILAMIYOR.KLASÖRÜN VAR OLDUĞUNDAN EMİN OLUN!\n/yok/artık");
    QTest::newRow("relative target") << QStringLiteral("hedef")
                                     << QStringLiteral("YEDEKLEME HEDEFİNE ULAŞILAMIYOR.KLASÖRÜN VAR OLDUĞUNDAN EMİN OLUN!\nhedef");
}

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
    QVERIFY(before.value(QStringLiteral("velmora")).executable);

    // The bar only moves forward and ends full, across both jobs.
    QList<int> bar;
    seam.modalHandlers.push_back([&](QDialog* d) {
        auto* cubuk = d->findChild<QProgressBar*>(QStringLiteral("Cubuk"));
        QPointer<QDialog> p(d);
        (void)QTest::qWaitFor([&] {
            if (p && cubuk)
                bar << cubuk->value();
            return !p || !p->isVisible();
        }, 180000);
        if (p && cubuk)
            bar << cubuk->value();
        return int(QDialog::Accepted);
    });
    auto w = open();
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
    QCOMPARE(seam.messages[0].text, QStringLiteral("YEDEK ALMA İŞLEMİ TAMAMLANDI.\n"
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
    QVERIFY2(QRegularExpression(QStringLiteral("^[1-9]\\d*\\.\\d+\\.vmd$"))
                 .match(QFileInfo(archive).fileName()).hasMatch(),
             qPrintable(archive));
    QVERIFY(sevenZipAccepts(archive));
    QCOMPARE(bytesOf(sevenZipContents(archive, folders_.fresh(QStringLiteral("7z")))), bytesOf(before));

    const QByteArray list = readFile(program_ + QStringLiteral("/yedekleme.lst"));
    QVERIFY2(list.startsWith(earlier + recordLine({day}).chopped(2) + ",\"")
                 && list.endsWith(",\"" + archive.toUtf8() + "\"\r\n"),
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

    w.reset();
    seam.clear();
    seam.modalHandlers.push_back(untilClosed());
    seam.answers = {seam::Answer::Yes};
    w = open();
    QCOMPARE(child<QLineEdit>(w.get(), "Text1")->text(), QStringLiteral("/başka/hedef"));
    clickRow(w.get(), 1);
    click(w.get(), "Command4");

    QCOMPARE(seam.messages.size(), 2);
    QCOMPARE(seam.messages[0].text, QStringLiteral("SEÇİLİ YEDEK GERİ YÜKLENSİN Mİ?"));
    QCOMPARE(seam.messages[0].icon, seam::Icon::Question);
    QCOMPARE(seam.messages[0].buttons, seam::Buttons::YesNo);
    QCOMPARE(seam.messages[1].icon, seam::Icon::Information);
    QCOMPARE(seam.messages[1].text, QStringLiteral("VERİLERİN YEDEKTEN GERİ YÜKLENMESİ TAMAMLANDI.\n"
                                                   "PROGRAM KAPATIP TEKRAR AÇINIZ."));
    QCOMPARE(seam.modalShown, QStringList{"Progressing"});
    QCOMPARE(seam.endCalls, 1);
    QCOMPARE(seam.lastExitCode, 0);

    // Every file as it was at the backup, executables still executable, the
    // list and target of the archive, and an empty marker.
    auto expected = before;
    expected.insert(QStringLiteral("prgcik.dat"), {});
    const auto after = snapshot(program_);
    QVERIFY2(after == expected, qPrintable(differences(expected, after)));
}

void TestBackupWindow::restoreFromAPickedFile()
{
    const QString archive = takeBackup();
    QVERIFY(!archive.isEmpty());
    const auto atBackup = snapshot(program_);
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
    click(w.get(), "Command6");
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].icon, seam::Icon::Information);
    QCOMPARE(seam.messages[0].text, QStringLiteral("SEÇİLİ YEDEK GERİ YÜKLENSİN Mİ?"));
    QCOMPARE(readFile(program_ + QStringLiteral("/belgeler/ağaç ve çiçek.txt")), QByteArray("değişti"));

    seam.clear();
    seam.modalHandlers.push_back(pickFile(archive));
    seam.modalHandlers.push_back(untilClosed());
    seam.answers = {seam::Answer::Yes};
    click(w.get(), "Command6");
    QCOMPARE(seam.modalShown, (QStringList{"dosyaAc", "Progressing"}));
    QCOMPARE(seam.endCalls, 1);
    QCOMPARE(seam.lastExitCode, 0);
    QCOMPARE(seam.messages.last().text, QStringLiteral("VERİLERİN YEDEKTEN GERİ YÜKLENMESİ TAMAMLANDI.\n"
                                                       "PROGRAM KAPATIP TEKRAR AÇINIZ."));
    auto expected = atBackup;
    expected.insert(QStringLiteral("prgcik.dat"), {});
    const auto after = snapshot(program_);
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
    QString archive = target_ + QStringLiteral("/sorunlu.vmd");
    if (kind == QLatin1String("password")) {
        // Another writer's archive of the same names under another password.
        const QString other = folders_.fresh(QStringLiteral("başka"));
        writeFile(other + QStringLiteral("/firmalar.mdb"), "YANLIŞ");
        writeFile(other + QStringLiteral("/yeni.txt"), "yeni");
        const Run r = run(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-tzip"),
                                                 QStringLiteral("-mem=ZipCrypto"), QStringLiteral("-pbaskasi"),
                                                 archive, other + QStringLiteral("/firmalar.mdb"),
                                                 other + QStringLiteral("/yeni.txt")});
        QCOMPARE(r.exitCode, 0);
    } else if (kind == QLatin1String("damaged")) {
        const QString good = takeBackup();
        QVERIFY(!good.isEmpty());
        QByteArray bytes = readFile(good);
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
            bytes[i] = char(bytes[i] ^ 0x5A);
        writeFile(archive, bytes);
        QVERIFY(!sevenZipAccepts(archive));  // the peer sees the damage too
    } else {
        writeFile(archive, noise(100000, 11));
    }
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
    QVERIFY2(last.text.startsWith(QStringLiteral("İŞLEM BAŞARISIZ OLDU.\n"))
                 && last.text.size() > QStringLiteral("İŞLEM BAŞARISIZ OLDU.\n").size(),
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
    writeFile(program_ + QStringLiteral("/yedekleme.lst"),
              recordLine({"08.12.2026", "21:05:03", target_ + QStringLiteral("/taşındı.vmd")}));
    auto w = open();
    clickRow(w.get(), 0);
    seam.answers = {seam::Answer::Yes};
    click(w.get(), "Command4");
    QCOMPARE(seam.messages.size(), 2);
    QCOMPARE(seam.messages[1].text, QStringLiteral("YEDEK DOSYASINA ULAŞILAMIYOR.SİLİNMEDİĞİNDEN EMİN OLUN!"));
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
    BackupWindow::setClock([&] { return QDateTime(day, QTime(1, 15, 3)); });
    const QString first = takeBackup();
    QCOMPARE(first, target_ + QStringLiteral("/08.12.2026/8122026.1153.vmd"));
    const QByteArray firstBytes = readFile(first);

    BackupWindow::setClock([&] { return QDateTime(day, QTime(11, 5, 3)); });
    const QString second = takeBackup();
    QCOMPARE(second, target_ + QStringLiteral("/08.12.2026/8122026.1153-2.vmd"));
    QCOMPARE(readFile(first), firstBytes);
    QVERIFY(sevenZipAccepts(first));
    QVERIFY(sevenZipAccepts(second));
    QCOMPARE(readFile(program_ + QStringLiteral("/yedekleme.lst")),
             recordLine({"08.12.2026", "01:15:03", first}) + recordLine({"08.12.2026", "11:05:03", second}));

    // And a third in the same second after those.
    const QString third = takeBackup();
    QCOMPARE(third, target_ + QStringLiteral("/08.12.2026/8122026.1153-3.vmd"));
}

void TestBackupWindow::failedBackupIsNotListed()
{
    // A folder name that the option string cannot carry: the job fails, and
    // the failure is reported instead of a finished backup.
    program_ = folders_.fresh(QStringLiteral("a>b"));
    QVERIFY(makeProgramFolder(program_));
    ScriptedSeam seam;
    saveTarget(target_);
    auto w = open();
    seam.modalHandlers.push_back(untilClosed());
    click(w.get(), "Command2");
    QCOMPARE(seam.modalShown, QStringList{"Progressing"});
    QVERIFY(!progressWindowOpen());
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
    QCOMPARE(seam.messages[0].title, QStringLiteral("HATA"));
    QVERIFY2(seam.messages[0].text.startsWith(QStringLiteral("İŞLEM BAŞARISIZ OLDU.\n")) && seam.messages[0].text.size() > 30,
             qPrintable(seam.messages[0].text));
    QCOMPARE(seam.endCalls, 0);
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/yedekleme.lst")));
    QVERIFY(QDir(target_).isEmpty());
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
    QCOMPARE(QDir(target_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"önceki.vmd"});
}

void TestBackupWindow::refusedStartClosesNothingOpen()
{
    // A job of the compression engine already runs when YEDEK AL is clicked.
    const QString big = folders_.fresh(QStringLiteral("büyük"));
    for (int i = 0; i < 6; ++i)
        writeFile(big + QStringLiteral("/parça%1.bin").arg(i), noise(8 << 20, 100 + i));
    const QString out = folders_.fresh(QStringLiteral("meşgul"));

    ScriptedSeam seam;
    saveTarget(target_);
    auto w = open();
    auto* control = child<QoraZip>(w.get(), "QoraZip1");
    QSignalSpy finished(control, &QoraZip::Finished);
    control->QoraZipResume();  // both engines prepared, so the pause follows the start at once
    control->QoraZipCompress(QStringLiteral("<recurse-on-subfolders><zip-compression-mode=create-new-zipfile>"
                                            "<compression-level=9><directory-with-the-files-to-compress=")
                             + big + QStringLiteral("><destination-directory=") + out
                             + QStringLiteral("><destination-zipfile=meşgul.zip><files-selection=*.*>"));
    // Held until YEDEK AL has been refused, however fast the machine.
    control->QoraZipPause();
    seam.modalHandlers.push_back(untilClosed());
    click(w.get(), "Command2");
    control->QoraZipResume();

    QVERIFY(seam.modalShown.isEmpty());
    QVERIFY(!progressWindowOpen());
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
    QVERIFY2(seam.messages[0].text.startsWith(QStringLiteral("İŞLEM BAŞARISIZ OLDU.\nAlready running")),
             qPrintable(seam.messages[0].text));
    QCOMPARE(seam.endCalls, 0);
    QVERIFY(!QFileInfo::exists(program_ + QStringLiteral("/yedekleme.lst")));

    // The other job's end does not reach the window as its own.
    QVERIFY(finished.wait(180000) || finished.size() == 1);
    QTest::qWait(50);
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.endCalls, 0);
}

void TestBackupWindow::removeRecords()
{
    const QString kept = target_ + QStringLiteral("/08.12.2026/başka.vmd");
    const QString removed = target_ + QStringLiteral("/08.12.2026/Kopya.vmd");
    writeFile(removed, "arşiv");
    const QByteArray malformed = "\"09.12.2026\",\"yarım kayıt\r\n";
    const QByteArray keptLine = recordLine({"08.12.2026", "10:00:00", kept});
    writeFile(program_ + QStringLiteral("/yedekleme.lst"),
              malformed + recordLine({"08.12.2026", "11:00:00", removed}) + keptLine
                  + recordLine({"08.12.2026", "12:00:00", removed.toUpper()}));
    const QByteArray before = readFile(program_ + QStringLiteral("/yedekleme.lst"));

    ScriptedSeam seam;
    auto w = open();
    auto* list = child<QTreeWidget>(w.get(), "ListView1");
    QCOMPARE(list->topLevelItemCount(), 4);
    clickRow(w.get(), 1);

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
        QCOMPARE(seam.messages[0].text,
                 QStringLiteral("YEDEKLEME HEDEFİ GİRİLMEDİĞİNDEN OTOMATİK YEDEKLEME ÇALIŞMAYACAK"));
        QVERIFY(seam.lastExitCode != 0);
        QVERIFY(QDir(target_).isEmpty());
    }
}

QTEST_MAIN(TestBackupWindow)
#include "tst_backupwindow.moc"
