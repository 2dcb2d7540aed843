/*
 * Builds the main window on top of the company list screen by adding three shell buttons to its
 * bottom panel and wiring them, together with F6 and F7, to the person list, the tools screen and
 * the confirmed exit. Once built, the window is centred on the primary screen's available area.
 * The frame's close box is turned away with a message, so the program ends only through
 * seam::endProgram after a Yes to the exit question.
 */
#include "MainWindow.h"

#include "Seam.h"
#include "ToolsScreen.h"
#include "screens/RecordKind.h"
#include "widgets/Twips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace shell {

namespace {
using widgets::px;

// Position and size are given in twips and turned into pixels by px; every button is 1815 by 705
// twips. Auto-default is off, so a button does not become the default one just by taking the
// focus.
QPushButton* addButton(QWidget* parent, const char* name, const char* caption, int left, int top)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(px(left), px(top), px(1815), px(705));
    b->setAutoDefault(false);
    return b;
}
}  // namespace

MainWindow::MainWindow(QWidget* parent) : screens::ListScreen(screens::company(), parent)
{
    // A window of its own, not a dialog box: it has the usual frame buttons.
    setWindowFlags(Qt::Window);
    QWidget* panel = bottomPanel();
    connect(addButton(panel, "Button2", "KİŞİ REHBERİ -F6-", 60, 90), &QPushButton::clicked, this,
            &MainWindow::openPersonList);
    connect(addButton(panel, "Button4", "ARAÇLAR -F7-", 1920, 90), &QPushButton::clicked, this,
            &MainWindow::openTools);
    connect(addButton(panel, "Button7", "GÜVENLİ ÇIKIŞ", 5640, 90), &QPushButton::clicked, this,
            &MainWindow::guvenliCikis);
    // primaryScreen() can be null when no screen is known; centring is then skipped. The size used
    // is the window's size at this point in construction.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = rect();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

void MainWindow::openPersonList()
{
    // The person list is parented to the main window and deleted as soon as showModal returns, so
    // each F6 or button press builds a fresh screen.
    auto* persons = new screens::ListScreen(screens::person(), this);
    seam::showModal(persons);
    delete persons;
}

void MainWindow::openTools()
{
    openToolsScreen(this);
}

void MainWindow::guvenliCikis()
{
    if (seam::message(this, QStringLiteral("PROGRAMDAN ÇIKMAK İSTEDİĞİNİZE EMİN MİSİNİZ?"),
                      seam::Buttons::YesNo, seam::Icon::Question,
                      QStringLiteral("DİKKAT!")) == seam::Answer::Yes)
        seam::endProgram(0);
}

// True means the key was taken here; any other key goes on to the list screen's own handling.
bool MainWindow::functionKey(int key)
{
    switch (key) {
    case Qt::Key_F6:
        openPersonList();
        return true;
    case Qt::Key_F7:
        openTools();
        return true;
    default:
        return screens::ListScreen::functionKey(key);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open; only the message is shown.
    event->ignore();
    seam::message(this, QStringLiteral("LÜTFEN GÜVENLİ ÇIKIŞI KULLANIN."), seam::Buttons::Ok,
                  seam::Icon::Information, QStringLiteral("UYARI"));
}

// The main window is never dismissed like a dialog box.
void MainWindow::reject()
{}

QWidget* createMainWindow()
{
    return new MainWindow;
}

}  // namespace shell
