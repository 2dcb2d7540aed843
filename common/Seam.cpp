/*
 * Production and console seams, plus the free functions that send every message box, modal screen
 * and immediate exit through whichever seam is in force. current() returns the installed seam or a
 * function-local WidgetSeam. install() only swaps a pointer, so an installed seam must outlive its
 * use. The message() functions normalise line ends and fill in the program title before handing
 * over. forwarding() looks up current() on every call, so a library given it follows later
 * installs. CentredBox places each widget box when it is shown, using centredPlace.
 */
#include "Seam.h"

#include <QApplication>
#include <QDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTranslator>
#include <cstdio>
#include <unistd.h>

namespace seam {

namespace {
// Read on every call to current(), so an install takes effect for the very next box, including
// boxes reached through forwarding().
Seam* g_installed = nullptr;
QString g_title;

// Icon::None falls out of the switch and maps to NoIcon.
QMessageBox::Icon toQt(Icon i)
{
    switch (i) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A message box that opens in the middle of its window when that window is
// on the screen, and in the middle of the screen when there is none (the
// start-up failures come before any window shows). The box takes its final
// size only while it is being shown, so it is placed then, before it
// appears.
class CentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // parentWidget() is null for boxes opened before any window exists; centredPlace then falls
    // back to a screen.
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        move(centredPlace(this, parentWidget()));
    }
};
}  // namespace

// Centres on the parent's top-level window, not the parent itself, so a box opened from a child
// widget sits over the whole window. A hidden or minimised window gives way to its own screen,
// then the primary screen. With no screen at all the box keeps its position. Example: a 400x200
// box over a window framed at (100,100) with size 800x600 goes to roughly (300,300).
QPoint centredPlace(const QWidget* box, const QWidget* parent)
{
    const QWidget* over = parent ? parent->window() : nullptr;
    QRect area;
    if (over && over->isVisible() && !over->isMinimized()) {
        area = over->frameGeometry();
    } else {
        QScreen* screen = over ? over->screen() : nullptr;
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return box->pos();
        area = screen->availableGeometry();
    }
    QRect r = box->frameGeometry();
    r.moveCenter(area.center());
    return r.topLeft();
}

// Only a YesNo box can answer No: any exec result other than Yes, such as closing the box, counts
// as No. An Ok box answers Ok whatever exec returned.
Answer WidgetSeam::message(QWidget* parent, Icon icon, const QString& title, const QString& text,
                           Buttons buttons)
{
    CentredBox box(
        toQt(icon), title, text,
        buttons == Buttons::YesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, parent);
    const int r = box.exec();
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    return r == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

int WidgetSeam::showModal(QDialog* dialog)
{
    return dialog->exec();
}

// C streams are flushed first because _exit skips the exit handlers that would write out buffered
// output. No Qt shutdown runs.
void WidgetSeam::endProgram(int exitCode)
{
    std::fflush(nullptr);
    ::_exit(exitCode);
}

// Parent and icon are dropped. Line breaks are flattened on a copy, so the caller's text is
// untouched.
Answer ConsoleSeam::message(QWidget*, Icon, const QString& title, const QString& text,
                            Buttons buttons)
{
    printError(title + QStringLiteral(": ") +
               QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return buttons == Buttons::Ok ? Answer::Ok : Answer::No;
}

// Encodes as UTF-8 whatever the locale, writes the line in one fwrite, and flushes at once so it
// is out before any exit that follows.
void printError(const QString& text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// The default seam is a function-local static, built on first use.
Seam& current()
{
    static WidgetSeam widgets;
    return g_installed ? *g_installed : widgets;
}

void install(Seam* s)
{
    g_installed = s;
}

namespace {
// Holds no seam of its own and asks current() on each call, so it never points at a seam replaced
// by install().
class ForwardingSeam : public Seam {
public:
    Answer message(QWidget* parent, Icon icon, const QString& title, const QString& text,
                   Buttons buttons) override
    {
        return current().message(parent, icon, title, text, buttons);
    }
    int showModal(QDialog* dialog) override { return current().showModal(dialog); }
    void endProgram(int exitCode) override { current().endProgram(exitCode); }
};
}  // namespace

Seam& forwarding()
{
    static ForwardingSeam seam;
    return seam;
}

void setProgramTitle(const QString& title)
{
    g_title = title;
}
QString programTitle()
{
    return g_title;
}

// Windows line ends become one break first, then any lone carriage return becomes a break. In that
// order "a\r\nb" gives one break, not two.
Answer message(Seam& through, QWidget* parent, const QString& text, Buttons buttons, Icon icon,
               const QString& title)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QChar(13), QChar(10));
    return through.message(parent, icon, title.isEmpty() ? g_title : title, t, buttons);
}

Answer message(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
               const QString& title)
{
    return message(current(), parent, text, buttons, icon, title);
}

int showModal(QDialog* dialog)
{
    return current().showModal(dialog);
}

void endProgram(int exitCode)
{
    current().endProgram(exitCode);
}

// The translator is parented to the application, so it lives as long as the app. The system's Qt 6
// folder is the second place tried. When neither load works, the translator is deleted and the
// buttons keep Qt's own wording.
void installTurkishTranslation(QCoreApplication& app)
{
    auto* tr = new QTranslator(&app);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (tr->load(QStringLiteral("qtbase_tr"), dir) ||
        tr->load(QStringLiteral("qtbase_tr"), QStringLiteral("/usr/share/qt6/translations")))
        app.installTranslator(tr);
    else
        delete tr;
}

}  // namespace seam
