// The import screen driven as a user would: file chooser, book, category,
// preview, the import on its worker thread with the progress bar, and the
// messages.
#include "Controls.h"
#include "ImportTestSupport.h"
#include "ProgramFolder.h"
#include "ScriptedSeam.h"
#include "import/ImportScreen.h"
#include "shell/MainWindow.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace importtest;
using screens::Kind;

namespace {

// Finds a descendant widget of type T by its object name and returns null when none matches, so
// the pointer checks that follow fail the test when a control is not found.
template <typename T>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

// Collects the horizontal header texts in column order; it expects every column to carry a header
// item.
QStringList headerCaptions(QTableWidget* t)
{
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c)
        out.append(t->horizontalHeaderItem(c)->text());
    return out;
}

// Reads one row's texts across all columns and gives an empty string for a cell without an item,
// so an empty category cell compares equal to u""_s.
QStringList rowTexts(QTableWidget* t, int row)
{
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c)
        out.append(t->item(row, c) ? t->item(row, c)->text() : QString());
    return out;
}

}  // namespace

// Each slot drives the import screen through its widgets, found by object name, while a
// ScriptedSeam records message boxes and handles modal dialogs in place of a user.
class TestImportScreen : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this once before any test slot, so the program title is set for every test
    // below.
    void initTestCase() { seam::setProgramTitle(u"VELMORA"_s); }

    // A semicolon-separated file is loaded into the preview and imported into the person book
    // twice: the first run adds both rows and one category, and the second finds both to be
    // duplicates.
    void previewThenImport()
    {
        ProgramFolder pf;
        {
            // The connection is destroyed at the end of its block, before the screen is built; the
            // category added here is the only one the person book then offers.
            store::Connection conn(store::connectionString(store::Db::Firmalar, pf.path()));
            conn.execute(store::statementText(store::Sql::PersonCategoryAdd), {u"AİLE"_s});
        }
        // QTemporaryDir removes the folder and the file when the test returns.
        QTemporaryDir dir;
        const QString file = dir.filePath(u"kisiler.csv"_s);
        // The first data row has an empty category, which the import fills from the box. The
        // second names a category that is not yet stored, so it is counted as new. Doğum Günü is
        // the one header that maps to no field.
        writeFile(file, "Ad;Soyad;Cep Telefonu;Kategori;Doğum Günü\n"
                        "ayşe;yılmaz;0532 111 22 33;;1990\n"
                        "ali;veli;0533;iş;\n");
        ScriptedSeam seam;
        // When the file chooser comes up as a modal dialog, this handler picks the file.
        seam.modalHandlers.push_back(chooseFile(file));
        importing::ImportScreen screen;
        screen.show();
        QCOMPARE(screen.windowTitle(), u"İÇE AKTAR"_s);
        auto* book = child<QComboBox>(&screen, "Combo1");
        auto* category = child<QComboBox>(&screen, "Combo2");
        auto* preview = child<QTableWidget>(&screen, "ListView1");
        auto* info = child<QLabel>(&screen, "Label1");
        auto* progress = child<QProgressBar>(&screen, "ProgressBar1");
        auto* run = child<QPushButton>(&screen, "Button2");
        // All six controls must exist under these object names before any of them is used.
        QVERIFY(book && category && preview && info && progress && run);
        QCOMPARE(run->text(), u"İÇE AKTAR -F2-"_s);

        // The person book offers its categories.
        book->setCurrentIndex(1);
        // Index 1 is the person book; its category box then holds exactly the one category
        // inserted above.
        QCOMPARE(category->count(), 1);
        QCOMPARE(category->itemText(0), u"AİLE"_s);

        QTest::mouseClick(child<QPushButton>(&screen, "Button1"), Qt::LeftButton);
        // The seam records each modal shown, so a single name means the chooser was the only
        // dialog.
        QCOMPARE(seam.modalShown, QList<QString>{u"DosyaSec"_s});
        QCOMPARE(child<QLineEdit>(&screen, "Text1")->text(), file);
        // Reading the chosen file runs on the worker, so the preview is checked only after busy()
        // turns false.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 30000);
        // The preview shows only the four mapped fields, in the book's order rather than the
        // file's: the category comes first although it is the fourth header.
        QCOMPARE(headerCaptions(preview),
                 (QStringList{u"KATEGORİ"_s, u"KİŞİ ADI"_s, u"SOYADI"_s, u"CEP TEL-1"_s}));
        QCOMPARE(preview->rowCount(), 2);
        // The preview keeps the file's lower-case text; the stored records below are upper-cased.
        QCOMPARE(rowTexts(preview, 0),
                 (QStringList{u""_s, u"ayşe"_s, u"yılmaz"_s, u"0532 111 22 33"_s}));
        // The info line gives the row count, each header with the field it maps to, and the
        // unmatched header.
        QCOMPARE(info->text(), u"DOSYADA 2 SATIR VAR. SÜTUNLAR: Ad → KİŞİ ADI, Soyad → SOYADI, "
                               u"Cep Telefonu → CEP TEL-1, Kategori → KATEGORİ. TANINMAYAN "
                               u"SÜTUNLAR: Doğum Günü."_s);

        // The category for rows without one, chosen from the box; F2 imports
        // after the question.
        category->setCurrentIndex(0);
        // Queues Yes as the answer to the confirmation question that F2 raises.
        seam.answers = {seam::Answer::Yes};
        QTest::keyClick(&screen, Qt::Key_F2);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 30000);
        // Exactly two messages: the question, then the result.
        QCOMPARE(seam.messages.size(), 2);
        QCOMPARE(seam.messages[0].text, u"DOSYADAKİ 2 SATIR KİŞİ REHBERİNE AKTARILSIN MI?"_s);
        // Two rows are added, none is a duplicate or rejected, and one category is new, the one
        // named in the second row.
        const QString done = u"İÇE AKTARMA TAMAMLANDI: 2 KAYIT EKLENDİ, 0 MÜKERRER KAYIT ATLANDI, "
                             u"0 SATIR REDDEDİLDİ. 1 YENİ KATEGORİ EKLENDİ. TANINMAYAN SÜTUNLAR: "
                             u"Doğum Günü."_s;
        QCOMPARE(seam.messages[1].text, done);
        QCOMPARE(int(seam.messages[1].icon), int(seam::Icon::Information));
        // The result text also replaces the info line, and the progress bar ends at its maximum.
        QCOMPARE(info->text(), done);
        QCOMPARE(progress->value(), progress->maximum());
        // The first row took the category chosen in the box and the second kept its own, with both
        // upper-cased.
        QCOMPARE(
            records(pf.path(), Kind::Person),
            (QList<QStringList>{
                record(
                    {{1, u"AİLE"_s}, {2, u"AYŞE"_s}, {3, u"YILMAZ"_s}, {5, u"0532 111 22 33"_s}}),
                record({{1, u"İŞ"_s}, {2, u"ALİ"_s}, {3, u"VELİ"_s}, {5, u"0533"_s}})}));
        // The new category is offered now.
        QCOMPARE(category->count(), 2);

        // The same file again: everything is a duplicate.
        seam.clear();
        // Clicking Button2 starts the same import as F2.
        QTest::mouseClick(run, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 30000);
        QVERIFY2(seam.lastText().contains(u": 0 KAYIT EKLENDİ, 2 MÜKERRER KAYIT ATLANDI"_s),
                 qPrintable(seam.lastText()));
        // The duplicate check leaves the store at two records.
        QCOMPARE(records(pf.path(), Kind::Person).size(), 2);
    }

    // While the worker waits for the store (another connection holds the
    // write lock here), the screen keeps answering: its controls are off,
    // Esc does not close it, and it finishes once the lock is gone.
    void staysResponsiveWhileImporting()
    {
        ProgramFolder pf;
        QTemporaryDir dir;
        const QString file = dir.filePath(u"f.csv"_s);
        // Comma-separated here and tab-separated in the next test, so the reader must recognise
        // each separator to find two rows.
        writeFile(file, "Firma,Kategori\nA,x\nB,x\n");
        ScriptedSeam seam;
        importing::ImportScreen screen;
        screen.show();
        auto* path = child<QLineEdit>(&screen, "Text1");
        path->setText(file);
        // Return in the path field reads the file without opening the chooser.
        QTest::keyClick(path, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 30000);
        QCOMPARE(child<QTableWidget>(&screen, "ListView1")->rowCount(), 2);

        // A second connection opens an immediate transaction and so holds the write lock. It sits
        // in a unique_ptr so it can be closed partway through the test.
        auto blocker = std::make_unique<store::Connection>(
            store::connectionString(store::Db::Firmalar, pf.path()));
        blocker->execute(u"begin immediate"_s);
        QTest::mouseClick(child<QPushButton>(&screen, "Button2"), Qt::LeftButton);
        // Right after the click, busy() is already true and both buttons are disabled, so the
        // click returned while the worker waits on the lock.
        QVERIFY(screen.busy());
        QVERIFY(!child<QPushButton>(&screen, "Button2")->isEnabled());
        QVERIFY(!child<QPushButton>(&screen, "Button7")->isEnabled());
        // processEvents lets any close that Esc queued take effect before visibility is checked.
        QTest::keyClick(&screen, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(screen.isVisible());
        // Rolling back and destroying the connection frees the lock, and the waiting import then
        // adds both rows.
        blocker->execute(u"rollback"_s);
        blocker.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 30000);
        QVERIFY2(seam.lastText().startsWith(u"İÇE AKTARMA TAMAMLANDI: 2 KAYIT EKLENDİ"_s),
                 qPrintable(seam.lastText()));
        // Once the screen is idle, Button7 is enabled again and Esc closes the screen.
        QVERIFY(child<QPushButton>(&screen, "Button7")->isEnabled());
        QTest::keyClick(&screen, Qt::Key_Escape);
        QVERIFY(!screen.isVisible());
    }

    // From the main window through the tools screen: after the import the
    // company list shows the new companies.
    void mainWindowListIsReloaded()
    {
        ProgramFolder pf;
        QTemporaryDir dir;
        const QString file = dir.filePath(u"f.csv"_s);
        writeFile(file, "Firma\tKategori\nA\tx\nB\ty\n");
        // The result of createMainWindow is cast to shell::MainWindow to reach openTools; the
        // unique_ptr owns the window.
        std::unique_ptr<shell::MainWindow> w(
            static_cast<shell::MainWindow*>(shell::createMainWindow()));
        w->show();
        auto* count = child<QLabel>(w.get(), "Label1");
        // The store is empty, so the count starts at zero.
        QCOMPARE(count->text(), u"Bulunan Firma Sayısı: 0"_s);
        ScriptedSeam seam;
        QString shownWhileOpen;
        // Handlers are used in order, one per modal: first the tools screen, where Button8 opens
        // the import screen as a nested modal; reject() then ends the tools dialog.
        seam.modalHandlers.push_back([](QDialog* tools) {
            QTest::mouseClick(tools->findChild<QPushButton*>(u"Button8"_s), Qt::LeftButton);
            tools->reject();
            return tools->result();
        });
        seam.modalHandlers.push_back([&](QDialog* d) {
            auto* screen = static_cast<importing::ImportScreen*>(d);
            auto* path = child<QLineEdit>(screen, "Text1");
            path->setText(file);
            QTest::keyClick(path, Qt::Key_Return);
            // QTRY_VERIFY_WITH_TIMEOUT returns from its enclosing function on failure, so it is
            // wrapped in a void lambda instead of sitting directly in this int-returning handler.
            [&] { QTRY_VERIFY_WITH_TIMEOUT(!screen->busy(), 30000); }();
            QTest::keyClick(screen, Qt::Key_F2);
            [&] { QTRY_VERIFY_WITH_TIMEOUT(!screen->busy(), 30000); }();
            // Read while the import screen is still open, so a count of 2 shows the list was
            // reloaded by the import and not by closing the screens.
            shownWhileOpen = count->text();
            QTest::keyClick(screen, Qt::Key_Escape);
            return d->result();
        });
        w->openTools();
        // These are the names the seam recorded for the tools dialog and the import dialog, in the
        // order they opened.
        QCOMPARE(seam.modalShown, (QList<QString>{u"Form12"_s, u"FormIceAktar"_s}));
        QCOMPARE(shownWhileOpen, u"Bulunan Firma Sayısı: 2"_s);
        QVERIFY2(seam.lastText().startsWith(u"İÇE AKTARMA TAMAMLANDI: 2 KAYIT EKLENDİ"_s),
                 qPrintable(seam.lastText()));
    }

    // Three failures each produce exactly one message and store nothing: Button2 with no path, a
    // card that never ends, and F2 after the failed read.
    void failuresAreToldAndWriteNothing()
    {
        ProgramFolder pf;
        QTemporaryDir dir;
        ScriptedSeam seam;
        importing::ImportScreen screen;
        screen.show();
        // No file chosen.
        QTest::mouseClick(child<QPushButton>(&screen, "Button2"), Qt::LeftButton);
        // With an empty path, Button2 only warns and starts no work, so there is no wait on
        // busy().
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text, u"LÜTFEN İÇE AKTARILACAK DOSYAYI SEÇİNİZ."_s);
        QCOMPARE(seam.messages[0].title, u"UYARI"_s);
        // A damaged file: told when it is read, nothing to import.
        const QString file = dir.filePath(u"bozuk.vcf"_s);
        writeFile(file, "BEGIN:VCARD\nFN:A\n");
        seam.clear();
        seam.modalHandlers.push_back(chooseFile(file));
        QTest::mouseClick(child<QPushButton>(&screen, "Button1"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 30000);
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text, u"DOSYA BOZUK: 1. SATIRDAKİ KART BİTMİYOR."_s);
        QCOMPARE(int(seam.messages[0].icon), int(seam::Icon::Critical));
        QCOMPARE(child<QTableWidget>(&screen, "ListView1")->rowCount(), 0);
        // F2 reads the file again rather than importing anything.
        seam.clear();
        // With nothing in the preview, F2 reads the file again, so exactly one message comes and
        // no question is asked.
        QTest::keyClick(&screen, Qt::Key_F2);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 30000);
        QCOMPARE(seam.messages.size(), 1);
        // The company book is still empty after all three failures.
        QCOMPARE(records(pf.path(), Kind::Company), QList<QStringList>());
    }
};

// QTEST_MAIN creates the application object and runs each private slot; the moc include supplies
// the Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(TestImportScreen)
#include "tst_import_screen.moc"
