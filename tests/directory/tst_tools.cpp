// The tools screen and the backup launch.
#include "ProgramFolder.h"
#include "ScriptedSeam.h"
#include "shell/PasswordScreen.h"
#include "shell/ToolsScreen.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Returns null when no button has that object name, which the checks in layout report by name.
QPushButton* button(QWidget* w, const QString& name)
{
    return w->findChild<QPushButton*>(name);
}

// A stand-in backup utility that appends its argument count and arguments,
// one call per line, to "calls" beside it.
void writeStandIn(const QString& folder, bool executable)
{
    const QString path = folder + u"/yedekle"_s;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Each run appends its argument count, then each argument in brackets, then a newline, so one
    // call with one argument X writes the line "1 [X]".
    f.write("#!/bin/sh\n"
            "d=$(dirname \"$0\")\n"
            "printf '%s' \"$#\" >> \"$d/calls\"\n"
            "for a in \"$@\"; do printf ' [%s]' \"$a\" >> \"$d/calls\"; done\n"
            "echo >> \"$d/calls\"\n");
    f.close();
    // Without ExeOwner the script exists but cannot be run, which is the "plain" case of
    // backupLaunch.
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        p |= QFile::ExeOwner;
    QVERIFY(f.setPermissions(p));
}

QStringList calls(const QString& folder)
{
    QFile f(folder + u"/calls"_s);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty piece after the final newline, so two runs give exactly two
    // entries.
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

class TestTools : public QObject {
    Q_OBJECT
private slots:
    // This title is the one the "absent" rows of backupLaunch expect on their message boxes.
    void initTestCase() { seam::setProgramTitle(u"VELMORA"_s); }

    void layout()
    {
        ProgramFolder pf;
        shell::ToolsScreen s;
        s.show();
        QCOMPARE(s.objectName(), u"Form12"_s);
        QCOMPARE(s.windowTitle(), u"ARAÇLAR"_s);
        // Top to bottom, the mail server settings, the import and the export
        // last.
        const QList<QPair<QString, QString>> shown = {
            {u"Button1"_s, u"ŞİFRE DEĞİŞTİR"_s}, {u"Button3"_s, u"YEDEKLEME"_s},
            {u"Button7"_s, u"KAPAT -ESC-"_s},    {u"Button6"_s, u"SERVER AYARLARI"_s},
            {u"Button8"_s, u"İÇE AKTAR"_s},      {u"Button9"_s, u"DIŞA AKTAR"_s}};
        // Starting at -1 lets the first button begin at row 0; each later one must start strictly
        // below the previous bottom, so the buttons neither overlap nor appear out of order.
        int below = -1;
        for (const auto& [name, caption] : shown) {
            QPushButton* b = button(&s, name);
            QVERIFY2(b && b->isVisible(), qPrintable(name));
            QCOMPARE(b->text(), caption);
            // Mapping to the screen widget gives the button's rectangle in the window's
            // coordinates however deeply it sits in layouts.
            const QRect r(b->mapTo(&s, QPoint(0, 0)), b->size());
            QVERIFY2(r.top() > below && s.rect().contains(r), qPrintable(name));
            below = r.bottom();
        }
        // Buttons without an action are not offered.
        QCOMPARE(s.findChildren<QPushButton*>().size(), shown.size());
    }

    // The screens behind the buttons open modally over the tools screen,
    // which Esc then closes.
    void opensScreens()
    {
        ProgramFolder pf;
        ScriptedSeam seam;
        bool closedByEsc = false;
        bool openMeanwhile = false;
        // The handler runs for the tools screen itself; each click opens one more modal screen,
        // recorded in order in modalShown, while the tools screen stays visible until Esc.
        seam.modalHandlers.push_back([&](QDialog* tools) {
            QTest::mouseClick(button(tools, u"Button1"_s), Qt::LeftButton);
            QTest::mouseClick(button(tools, u"Button6"_s), Qt::LeftButton);
            QTest::mouseClick(button(tools, u"Button8"_s), Qt::LeftButton);
            QTest::mouseClick(button(tools, u"Button9"_s), Qt::LeftButton);
            openMeanwhile = tools->isVisible();
            QTest::keyClick(tools, Qt::Key_Escape);
            // Esc must both hide the dialog and leave its result as Rejected.
            closedByEsc = !tools->isVisible() && tools->result() == QDialog::Rejected;
            return tools->result();
        });
        shell::openToolsScreen(nullptr);
        QCOMPARE(seam.modalShown, QList<QString>({u"Form12"_s, u"Form11"_s, u"Form15"_s,
                                                  u"FormIceAktar"_s, u"FormDisaAktar"_s}));
        QVERIFY(openMeanwhile);
        QVERIFY(closedByEsc);
        // The seam's endCalls count stays zero: none of this ended the program.
        QCOMPARE(seam.endCalls, 0);
    }

    // The tools and password screens open in the middle of the screen, not
    // over a parent that lies elsewhere.
    void centredOnScreen()
    {
        ProgramFolder pf;
        QWidget parent;
        // A small parent in the top-left corner, so centring on it would miss the screen centre.
        parent.setGeometry(0, 0, 200, 120);
        parent.show();
        shell::ToolsScreen tools(&parent);
        shell::PasswordScreen password(&tools);
        for (QDialog* d : {static_cast<QDialog*>(&tools), static_cast<QDialog*>(&password)}) {
            d->show();
            // The distance between the frame's centre and the centre of the screen's available
            // area; up to 4 pixels in x plus y is allowed for rounding.
            const QPoint off =
                d->frameGeometry().center() - d->screen()->availableGeometry().center();
            QVERIFY2(off.manhattanLength() <= 4, qPrintable(d->objectName()));
        }
    }

    void closeButton()
    {
        ProgramFolder pf;
        ScriptedSeam seam;
        shell::ToolsScreen s;
        s.show();
        // Button7 alone hides the screen.
        QTest::mouseClick(button(&s, u"Button7"_s), Qt::LeftButton);
        QVERIFY(!s.isVisible());
    }

    // YEDEKLEME starts the program folder's yedekle once per click with the
    // one argument 4710265839 (the folder name holds blanks and a quote, so
    // a shell in between would show); missing or unstartable, it says so.
    void backupLaunch_data()
    {
        QTest::addColumn<QString>("standIn");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        QTest::newRow("present") << u"executable"_s << QString() << 0 << QString();
        QTest::newRow("absent") << QString() << u"YEDEKLEME ÜNİTESİNE ULAŞILAMIYOR.."_s
                                << int(seam::Icon::Information) << u"VELMORA"_s;
        // A directory named yedekle exists but cannot be run, and is reported like a missing one.
        QTest::newRow("folder of that name")
            << u"folder"_s << u"YEDEKLEME ÜNİTESİNE ULAŞILAMIYOR.."_s
            << int(seam::Icon::Information) << u"VELMORA"_s;
        // A file without execute permission gives the Critical message titled HATA instead.
        QTest::newRow("cannot be executed") << u"plain"_s << u"YEDEKLEME ÜNİTESİ BAŞLATILAMADI."_s
                                            << int(seam::Icon::Critical) << u"HATA"_s;
    }

    void backupLaunch()
    {
        QFETCH(QString, standIn);
        QFETCH(QString, message);
        QFETCH(int, icon);
        QFETCH(QString, title);
        ProgramFolder pf;
        ScriptedSeam seam;
        const QString folder = pf.path() + u"/program 'folder' $HOME"_s;
        QVERIFY(QDir().mkpath(folder));
        store::setProgramFolder(folder);
        if (standIn == u"folder"_s)
            QVERIFY(QDir().mkpath(folder + u"/yedekle"_s));
        else if (!standIn.isEmpty())
            writeStandIn(folder, standIn == u"executable"_s);

        shell::ToolsScreen s;
        s.show();
        // Two clicks, and the tools screen must stay open after each.
        QTest::mouseClick(button(&s, u"Button3"_s), Qt::LeftButton);
        QVERIFY(s.isVisible());
        QTest::mouseClick(button(&s, u"Button3"_s), Qt::LeftButton);
        QVERIFY(s.isVisible());

        if (message.isEmpty()) {
            QVERIFY(seam.messages.isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(calls(folder).size(), 2, 10000);
            // Each line "1 [4710265839]" proves one run with exactly that one argument.
            QCOMPARE(calls(folder), QStringList({u"1 [4710265839]"_s, u"1 [4710265839]"_s}));
        } else {
            QCOMPARE(seam.messages.size(), 2);
            for (const RecordedMessage& m : seam.messages) {
                // startsWith lets the message carry further text after the expected start.
                QVERIFY(m.text.startsWith(message));
                QCOMPARE(int(m.icon), icon);
                QCOMPARE(m.title, title);
            }
            // A short pause so that a process started by mistake has time to write before the
            // calls file is checked.
            QTest::qWait(200);
            QVERIFY(calls(folder).isEmpty());
        }
        QCOMPARE(seam.endCalls, 0);
    }
};

QTEST_MAIN(TestTools)
#include "tst_tools.moc"
