// velmora: the directory program. It opens at the sign-in screen; the
// splash screen then opens the main window, and the program ends through
// the seam (the main window's safe exit, the sign-in's VAZGEÇ).
#include "RestoreJournal.h"
#include "Keyboard.h"
#include "Seam.h"
#include "FocusFrames.h"
#include "shell/SignIn.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Hiding the sign-in and splash screens must not end the program.
    app.setQuitOnLastWindowClosed(false);
    seam::installTurkishTranslation(app);
    focus::showFocusAlways(app);
    keyboard::pressButtonsOnEnter(app);
    seam::setProgramTitle(QStringLiteral("VELMORA"));
    app.setApplicationName(QStringLiteral("VELMORA"));
    // The window class (X11: VELMORA, the menu entry's StartupWMClass) and
    // the Wayland application id tie the window to its menu entry.
    app.setDesktopFileName(QStringLiteral("org.velmora.velmora"));
    // A restore that yedekle could not finish is finished or undone before
    // any database file is opened.
    const QString problem = restorejournal::recoveryProblem(
        restorejournal::recover(QCoreApplication::applicationDirPath()));
    if (!problem.isEmpty()) {
        seam::message(nullptr, problem, seam::Buttons::Ok, seam::Icon::Critical,
                      QStringLiteral("HATA"));
        return 1;
    }
    shell::SignInScreen signIn;
    signIn.show();
    return app.exec();
}
