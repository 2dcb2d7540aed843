// The folder chooser, answered through the scripted seam with the real
// folder dialog.

#include "ScriptedSeam.h"
#include "listutil/DizinSec.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

using listutil::DizinSec::ChooseFolder;

namespace {

struct Seen {
    QString title;
    QString directory;
};

// Drives the dialog: notes its title and the folder it opened on, then
// chooses `folder` (or cancels when `folder` is empty).
std::function<int(QDialog*)> answer(const QString& folder, Seen& seen)
{
    return [folder, &seen](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        seen.title = dialog->windowTitle();
        seen.directory = dialog->directory().absolutePath();
        if (folder.isEmpty()) {
            dialog->reject();
        } else {
            dialog->setDirectory(folder);
            d->accept();  // QFileDialog::accept checks the choice as the dialog's OK button does
        }
        return dialog->result();
    };
}

}  // namespace

class TestFolderChooser : public QObject {
    Q_OBJECT
private slots:
    void answersTheChosenFolder_data();
    void answersTheChosenFolder();
};

void TestFolderChooser::answersTheChosenFolder_data()
{
    QTest::addColumn<QString>("initial");   // relative to the temporary folder; "-" for none
    QTest::addColumn<QString>("choose");    // relative to the temporary folder; "" cancels
    QTest::addColumn<QString>("expected");  // relative to the temporary folder
    QTest::newRow("no initial folder") << "-"
                                       << "hedef"
                                       << "hedef";
    QTest::newRow("opens on the initial folder") << "hedef/alt"
                                                 << "hedef/alt"
                                                 << "hedef/alt";
    QTest::newRow("no trailing separator") << "-"
                                           << "hedef/alt/"
                                           << "hedef/alt";
    QTest::newRow("the root keeps its separator") << "-"
                                                  << "/"
                                                  << "/";
    QTest::newRow("cancel answers an empty text") << "hedef"
                                                  << ""
                                                  << "";
}

void TestFolderChooser::answersTheChosenFolder()
{
    QFETCH(QString, initial);
    QFETCH(QString, choose);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("hedef/alt")));
    const auto inDir = [&](const QString& p) {
        return p.startsWith(QLatin1Char('/')) || p.isEmpty() ? p
                                                             : dir.path() + QLatin1Char('/') + p;
    };

    ScriptedSeam seam;
    Seen seen;
    seam.modalHandlers.push_back(answer(inDir(choose), seen));
    const QString chosen = ChooseFolder(initial == QLatin1String("-") ? QString() : inDir(initial));

    QCOMPARE(seam.modalShown, QList<QString>{"DizinSec"});
    QCOMPARE(seen.title, QStringLiteral("AKTARIM İÇİN HEDEF SEÇİN"));
    if (initial != QLatin1String("-"))
        QCOMPARE(seen.directory, inDir(initial));
    QCOMPARE(chosen, expected.isEmpty() ? QString() : QDir::cleanPath(inDir(expected)));
    QVERIFY(seam.messages.isEmpty());
}

QTEST_MAIN(TestFolderChooser)
#include "tst_folder_chooser.moc"
