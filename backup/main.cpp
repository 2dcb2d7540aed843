// yedekle: the backup utility of the directory program. It runs only with
// the access code on its command line:
//
//   yedekle 4710265839              the backup window
//   yedekle 4710265839 OtoYedekAl   an unattended backup to the saved target
//
// An unattended run without a screen it can reach (no DISPLAY or
// WAYLAND_DISPLAY, as under cron, or one that does not answer) runs
// offscreen and writes its messages to standard error; a successful one
// writes nothing at all.
#include "BackupWindow.h"
#include "Interruption.h"
#include "Keyboard.h"
#include "Seam.h"
#include "Start.h"
#include "FocusFrames.h"
#include "Centre.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStringList>

#include <QFile>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString commandLine = backup::commandLine(arguments);
    if (!backup::hasAccessCode(commandLine))
        return 0;
    const bool unattended = backup::isUnattended(commandLine);
    if (unattended) {
        backup::chooseUnattendedPlatform();
        backup::silenceQtMessages();
    }

    QApplication app(argc, argv);
    seam::setProgramTitle(QStringLiteral("yedekle"));
    seam::installTurkishTranslation(app);
    keyboard::pressButtonsOnEnter(app);
    focus::showFocusAlways(app);
    backup::Interruption::install();

    // A folder name that is not UTF-8 does not survive the way to a
    // QString and back: no path built from it would reach the folder.
    const QString folder = QCoreApplication::applicationDirPath();
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        const QString text = QStringLiteral("PROGRAM KLASÖRÜNÜN ADI KULLANILAMIYOR (ADINDA UTF-8 "
                                            "OLMAYAN KARAKTERLER VAR): ") +
                             folder;
        if (unattended)
            backup::printError(text);
        else
            seam::message(nullptr, text, seam::Buttons::Ok, seam::Icon::Critical,
                          QStringLiteral("HATA"));
        return 1;
    }

    backup::InstanceLock lock;
    if (!lock.acquire(folder)) {
        if (unattended)
            backup::printError(QStringLiteral("YEDEKLEME ÜNİTESİ ZATEN ÇALIŞIYOR."));
        return unattended ? 1 : 0;
    }

    std::unique_ptr<seam::ConsoleSeam> headless;
    const QString platform = QGuiApplication::platformName();
    if (unattended &&
        (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))) {
        headless = std::make_unique<seam::ConsoleSeam>();
        seam::install(headless.get());
    }

    // Said on standard error only: a window run goes on as usual, and an
    // unattended one tells cron's mail who took the engine folder's name.
    if (const QString note = backup::privateEngineFolderIfTaken(); !note.isEmpty())
        backup::printError(note);

    backup::BackupWindow window(QCoreApplication::applicationDirPath());
    if (!window.load(commandLine))
        return 0;
    // Started from the directory's tools screen as a program of its own, it
    // has no parent window to open over: it opens in the screen's middle.
    seam::centreOnScreen(&window);
    window.show();
    return app.exec();
}
