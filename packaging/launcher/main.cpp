// velmora, the command of an installed VELMORA (the menu entry runs it).
// Each user runs the directory program from a program folder of their own:
// the programs beside their database files, the folder that every backup
// packs whole. The first start lays the folder out, later starts bring in
// newer programs from the installation, and then the directory program in
// that folder takes over this process.
//
//   velmora                      ~/VELMORA
//   velmora --klasor KLASÖR      another program folder (or VELMORA_KLASORU)
//   velmora --hazirla            lay out or refresh the folder, do not start
//
// A failure is shown in a message box (and on standard error), since a start
// from the menu has no terminal.
#include "ProgramFolder.h"
#include "RestoreJournal.h"
#include "Seam.h"
#include "SystemError.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pwd.h>
#include <unistd.h>

#ifndef VELMORA_VERSION
#error "VELMORA_VERSION must name the version of the installed programs"
#endif

namespace {

bool hasScreen()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    return !platform.isEmpty() || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Shows `text` to the user; `warning` when the program starts anyway.
void tell(const QString& text, bool warning)
{
    std::fprintf(stderr, "velmora: %s\n", text.toUtf8().constData());
    if (!hasScreen())
        return;
    // The start-up notification belongs to the directory program, which may
    // still start after this box.
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    {
        static int argc = 1;
        static char name[] = "velmora";
        static char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        seam::installTurkishTranslation(app);
        seam::setProgramTitle(QStringLiteral("VELMORA"));
        seam::message(nullptr, text, seam::Buttons::Ok,
                      warning ? seam::Icon::Warning : seam::Icon::Critical,
                      warning ? QString() : QStringLiteral("HATA"));
    }
    if (!startupId.isEmpty())
        qputenv("DESKTOP_STARTUP_ID", startupId);
}

QString installDir()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return QString();
    return QFileInfo(QFile::decodeName(QByteArray(buf, int(n)))).absolutePath();
}

QString homeDir()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        if (const passwd* pw = ::getpwuid(::getuid()))
            home = QFile::decodeName(pw->pw_dir);
    return home;
}

const char kUsage[] = "Kullanım: velmora [--klasor KLASÖR] [--hazirla]\n"
                      "          velmora --help\n"
                      "Çıkış durumu: başarılı bir başlangıçta rehber açılır; 1 program klasörü\n"
                      "hazırlanamadı, 2 kullanım hatası. Ayrıntılar: man velmora\n";

}  // namespace

int main(int argc, char** argv)
{
    QString folder;
    bool prepareOnly = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--klasor" && i + 1 < argc && argv[i + 1][0] != '\0')
            folder = QFile::decodeName(argv[++i]);
        else if (a.startsWith("--klasor=") && a.size() > 9)
            folder = QFile::decodeName(a.mid(9));
        else if (a == "--hazirla")
            prepareOnly = true;
        else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (folder.isEmpty())
        folder = qEnvironmentVariable("VELMORA_KLASORU");
    if (folder.isEmpty()) {
        const QString home = homeDir();
        if (home.isEmpty()) {
            // The box is for menu users; the option is for the command line.
            std::fputs("velmora: program klasörü --klasor KLASÖR ile verilebilir.\n", stderr);
            tell(QStringLiteral("EV KLASÖRÜNÜZ BULUNAMADI. SİSTEM YÖNETİCİNİZE BAŞVURUNUZ."),
                 false);
            return 1;
        }
        folder = home + QStringLiteral("/VELMORA");
    }
    folder = QDir::cleanPath(QDir::current().absoluteFilePath(folder));

    // A restore that yedekle could not finish is finished or undone before
    // the folder's programs are brought up to date.
    if (const QString problem = restorejournal::recoveryProblem(restorejournal::recover(folder));
        !problem.isEmpty()) {
        tell(problem, false);
        return 1;
    }
    const launcher::Outcome o =
        launcher::prepare(installDir(), QStringLiteral(VELMORA_VERSION), folder);
    if (!o.ok) {
        if (!o.canStart || prepareOnly) {
            tell(o.message, false);
            return 1;
        }
        tell(o.message + QStringLiteral("\nVELMORA ESKİ SÜRÜMÜYLE AÇILIYOR."), true);
    }
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (prepareOnly) {
        std::printf("Program klasörü: %s\n", QFile::encodeName(real).constData());
        return 0;
    }
    const QByteArray program = QFile::encodeName(real + QStringLiteral("/velmora"));
    if (::chdir(QFile::encodeName(real).constData()) == 0) {
        char* const args[] = {const_cast<char*>(program.constData()), nullptr};
        ::execv(program.constData(), args);
    }
    tell(QStringLiteral("VELMORA BAŞLATILAMADI: ") + QFile::decodeName(program) +
             QLatin1Char('\n') + syserr::sentence(errno),
         false);
    return 1;
}
