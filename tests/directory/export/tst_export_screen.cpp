// The export screen: opened from ARAÇLAR with the list screen's search text,
// writing a file through the chooser on a worker thread, the print preview,
// and a failure told without a file left.
#include "Controls.h"
#include "ProgramFolder.h"
#include "ScriptedSeam.h"
#include "export/Export.h"
#include "import/Importer.h"
#include "screens/ExportScreen.h"
#include "shell/MainWindow.h"
#include "store/RecordKind.h"
#include "store/Store.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Adds one record through the kind's own statements: the category row first, then a value list
// whose first four entries are the category, the name, the second value and a fixed telephone. The
// list is padded with empty strings up to kValueCount and passed through importing::storedValues
// before the insert. Each test calls it after creating its ProgramFolder.
void add(store::Kind kind, const QString& category, const QString& name, const QString& second)
{
    const store::RecordKind& rk = store::kindStatements(kind);
    store::execute(rk.categoryAdd, {category});
    QStringList v{category, name, second, u"0532 111 22 33"_s};
    while (v.size() < store::kValueCount)
        v.append(QString());
    store::execute(rk.insert, importing::storedValues(v));
}

// Saves a picture of the window when VELMORA_SCREENSHOTS names a folder.
void picture(QWidget* w, const QString& name)
{
    // An unset or empty variable skips the grab, so the pictures cost nothing in an ordinary run.
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    if (!folder.isEmpty())
        w->grab().save(QDir(folder).filePath(name + u".png"_s));
}

}  // namespace

// Each slot builds its own ProgramFolder, so no records, categories or files carry over from one
// slot to the next.
class TestExportScreen : public QObject {
    Q_OBJECT
private slots:
    void fromToolsWithTheListsSearch();
    void pdfAndPrintPreview();
    void failureIsToldAndLeavesNothing();
};

void TestExportScreen::fromToolsWithTheListsSearch()
{
    ProgramFolder pf;
    add(store::Kind::Company, u"TEDARİKÇİ"_s, u"ÇAĞDAŞ YAPI"_s, u"ŞÜKRÜ"_s);
    add(store::Kind::Company, u"MÜŞTERİ"_s, u"ÖZGÜR GIDA"_s, u"İLKAY"_s);
    std::unique_ptr<shell::MainWindow> w(
        static_cast<shell::MainWindow*>(shell::createMainWindow()));
    w->show();
    // The search typed on the list screen is what the export screen should show in its own Text1,
    // checked below.
    child<QLineEdit>(w.get(), "Text1")->setText(u"çağdaş"_s);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"firmalar.csv"_s);

    // Each pushed handler serves the next modal dialog that is shown, in the order pushed;
    // modalShown records the dialogs' names in the order they opened.
    ScriptedSeam seam;
    seam.modalHandlers.push_back([](QDialog* tools) {
        auto* b = tools->findChild<QPushButton*>(u"Button9"_s);
        // QCOMPARE returns from the enclosing function on failure, so it is wrapped in a void
        // lambda; placed directly in this handler, which returns an int, it would not compile.
        [&] { QCOMPARE(b->text(), u"DIŞA AKTAR"_s); }();
        QTest::mouseClick(b, Qt::LeftButton);
        // The click opens the export screen as a nested modal, which the next handler serves
        // before this line rejects the tools dialog and lets openTools return.
        tools->reject();
        return tools->result();
    });
    QString summary, search, categories;
    seam.modalHandlers.push_back([&](QDialog* d) {
        auto* screen = static_cast<screens::ExportScreen*>(d);
        screen->show();
        search = child<QLineEdit>(screen, "Text1")->text();
        auto* category = child<QComboBox>(screen, "Combo2");
        for (int i = 0; i < category->count(); ++i)
            categories += category->itemText(i) + u'|';
        child<QComboBox>(screen, "Combo3")->setCurrentIndex(screens::ExportScreen::Csv);
        // The chooser's handler is queued only now, so it is next in line when F2 opens the file
        // dialog.
        seam.modalHandlers.push_back(chooseFile(file));
        QTest::keyClick(screen, Qt::Key_F2);
        // The file is written on a worker thread; QTRY polls, processing events, for up to 30
        // seconds until the screen is no longer busy.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!screen->busy(), 30000); }();
        summary = child<QLabel>(screen, "Label1")->text();
        picture(screen, u"disa-aktar"_s);
        QTest::keyClick(screen, Qt::Key_Escape);
        return d->result();
    });
    w->openTools();
    QCOMPARE(seam.modalShown, (QList<QString>{u"Form12"_s, u"FormDisaAktar"_s, u"DosyaSec"_s}));
    QCOMPARE(search, u"çağdaş"_s);
    // TEDARİKÇİ was added first, yet MÜŞTERİ is listed before it, after TÜMÜ: the combo holds the
    // categories in alphabetical order, not in the order they were stored.
    QCOMPARE(categories, u"TÜMÜ|MÜŞTERİ|TEDARİKÇİ|"_s);
    // Only one of the two records matches the search, so the summary counts 1.
    QCOMPARE(summary, exporting::writtenLine(1, file));
    QCOMPARE(seam.lastText(), summary);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY(text.contains(u"\"ÇAĞDAŞ YAPI\""_s));
    // The search matched ÇAĞDAŞ YAPI regardless of case and left ÖZGÜR GIDA out of the file.
    QVERIFY(!text.contains(u"ÖZGÜR"_s));
}

void TestExportScreen::pdfAndPrintPreview()
{
    ProgramFolder pf;
    // Odd i gives AİLE, even i gives İŞ: 60 of the 120 persons are in AİLE.
    for (int i = 0; i < 120; ++i)
        add(store::Kind::Person, i % 2 ? u"AİLE"_s : u"İŞ"_s, u"ÇİĞDEM %1"_s.arg(i), u"IŞIK"_s);
    QTemporaryDir dir;
    // The screen adds the extension itself, so the written file and the summary both use file +
    // ".pdf".
    const QString file = dir.filePath(u"kisiler"_s);  // the chooser's name, without ".pdf"
    ScriptedSeam seam;
    screens::ExportScreen screen;
    showActive(&screen);
    child<QComboBox>(&screen, "Combo1")->setCurrentIndex(1);
    child<QComboBox>(&screen, "Combo2")->setCurrentText(u"AİLE"_s);
    child<QComboBox>(&screen, "Combo3")->setCurrentIndex(screens::ExportScreen::Pdf);
    seam.modalHandlers.push_back(chooseFile(file));
    QTest::mouseClick(child<QPushButton>(&screen, "Button1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 30000);
    // The 60 is the AİLE half of the 120 persons chosen in Combo2.
    QCOMPARE(child<QLabel>(&screen, "Label1")->text(),
             exporting::writtenLine(60, file + u".pdf"_s));
    QVERIFY(QFile::exists(file + u".pdf"_s));

    // The printer: Qt's print preview shows the list.
    child<QComboBox>(&screen, "Combo3")->setCurrentIndex(screens::ExportScreen::Printer);
    bool previewShown = false;
    seam.modalHandlers.push_back([&](QDialog* d) {
        previewShown = qobject_cast<QPrintPreviewDialog*>(d) != nullptr;
        // The resize and the event pass let the preview lay out its pages before it is grabbed.
        d->resize(900, 1000);
        QCoreApplication::processEvents();
        picture(d, u"baski-onizleme"_s);
        // Rejecting the preview is what leads to the cancelled-print line checked below.
        d->reject();
        return d->result();
    });
    QTest::keyClick(&screen, Qt::Key_F2);
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 30000);
    QVERIFY(previewShown);
    QCOMPARE(child<QLabel>(&screen, "Label1")->text(), u"YAZDIRMA İPTAL EDİLDİ."_s);
}

void TestExportScreen::failureIsToldAndLeavesNothing()
{
    ProgramFolder pf;
    add(store::Kind::Company, u"TEDARİKÇİ"_s, u"ÇAĞDAŞ YAPI"_s, u"ŞÜKRÜ"_s);
    QTemporaryDir dir;
    // The "yok" folder is never created, so no file can be written at this path.
    const QString file = dir.filePath(u"yok/firmalar.vcf"_s);
    ScriptedSeam seam;
    screens::ExportScreen screen;
    showActive(&screen);
    child<QComboBox>(&screen, "Combo3")->setCurrentIndex(screens::ExportScreen::VCard);
    seam.modalHandlers.push_back([&](QDialog* d) {
        // The chooser hands back a folder that is not there.
        auto* dialog = static_cast<QFileDialog*>(d);
        dialog->setDirectory(dir.path());
        dialog->selectFile(file);
        d->accept();
        return d->result();
    });
    QTest::keyClick(&screen, Qt::Key_F2);
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 30000);
    // Exactly one message: an error titled HATA, whose text begins with the export failure and the
    // unwritable target folder.
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].title, u"HATA"_s);
    QVERIFY2(
        seam.messages[0].text.startsWith(u"DIŞA AKTARILAMADI.\nHEDEF KLASÖRE DOSYA YAZILAMIYOR."_s),
        qPrintable(seam.messages[0].text));
    // Hidden entries are listed too, so neither the file nor any hidden leftover may remain in the
    // folder after the failure.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

QTEST_MAIN(TestExportScreen)
#include "tst_export_screen.moc"
