// velmora-kur: creates the three database files of the directory program in
// a folder. It never overwrites an existing file.
//
//   velmora-kur KLASÖR                  creates the files
//   velmora-kur --ornek-veri N KLASÖR   adds sample categories, N companies
//                                       and N persons (creating the files
//                                       first when the folder has none)
//   velmora-kur --denetle KLASÖR        checks every database file of the
//                                       folder, one line each; exit status 0
//                                       only when all are sound
//   velmora-kur --ice-aktar [--kisiler] [--kategori AD] DOSYA KLASÖR
//                                       imports a list into a book
//   velmora-kur --disa-aktar [--kisiler] [--kategori AD] DOSYA KLASÖR
//                                       writes a book as a phone list (.pdf),
//                                       vCard (.vcf) or CSV (.csv)
//   velmora-kur --sunucu BAĞLANTI KLASÖR, --sunucuya-tasi KLASÖR
//                                       the database server (ServerSetup.h)
//   velmora-kur --help                  the usage on standard output
#include "export/Export.h"
#include "import/CommandLine.h"
#include "setup/SampleData.h"
#include "setup/ServerSetup.h"
#include "store/DatabaseCheck.h"
#include "store/Server.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <memory>

#include <sys/stat.h>

namespace {

// Every form of the command; its manual page names each option given here.
const char kUsage[] = "Kullanım: velmora-kur KLASÖR\n"
                      "          velmora-kur --ornek-veri SAYI KLASÖR\n"
                      "          velmora-kur --denetle KLASÖR\n"
                      "          velmora-kur --ice-aktar [--kisiler] [--kategori AD] DOSYA KLASÖR\n"
                      "          velmora-kur --disa-aktar [--kisiler] [--kategori AD] DOSYA KLASÖR\n"
                      "          velmora-kur --sunucu [--dogrulamasiz] BAĞLANTI KLASÖR\n"
                      "          velmora-kur --sunucuya-tasi KLASÖR\n"
                      "          velmora-kur --help\n"
                      "Çıkış durumu: 0 başarı, 1 işlem yapılamadı (ya da --denetle bir dosyayı\n"
                      "sağlam bulmadı), 2 kullanım hatası. Ayrıntılar: man velmora-kur\n";

}  // namespace

int main(int argc, char** argv)
{
    // The files are their owner's alone (0600): meltrabulten.mdb keeps the
    // mail server's password without a key.
    ::umask(S_IRWXG | S_IRWXO);
    // The phone list is set in a font: the export needs Qt's graphical side,
    // without a screen.
    const bool exportRun = argc > 1 && qstrcmp(argv[1], "--disa-aktar") == 0;
    if (exportRun && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Its one line of output is not to be mixed with Qt's notes on the
    // session it runs in (no XDG_RUNTIME_DIR under cron).
    if (exportRun)
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                QTextStream(stderr) << text << "\n";
        });
    const std::unique_ptr<QCoreApplication> app =
        exportRun ? std::make_unique<QGuiApplication>(argc, argv)
                  : std::make_unique<QCoreApplication>(argc, argv);
    QTextStream err(stderr);
    QTextStream out(stdout);
    QStringList args = app->arguments().mid(1);
    setup::hidePasswordInArguments(argc, argv);
    if (args.size() == 1 &&
        (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        out << kUsage;
        return 0;
    }
    if (const int status = setup::runServerCommand(args, out, err); status >= 0)
        return status;
    if (args.size() == 2 && args[0] == QLatin1String("--denetle")) {
        // A server-backed folder keeps its data on the server: its files are
        // checked where they are, and the server's tables are read.
        const bool onServer = store::serverBacked(args[1]);
        QList<store::DatabaseVerdict> verdicts = store::checkDatabases(args[1], onServer);
        if (onServer)
            verdicts << store::checkServer(args[1]);
        bool allSound = true;
        for (const store::DatabaseVerdict& v : verdicts) {
            out << store::verdictLine(v) << "\n";
            allSound = allSound && v.kind == store::DatabaseVerdict::Sound;
        }
        return allSound ? 0 : 1;
    }
    if (!args.isEmpty() && args[0] == QLatin1String("--ice-aktar"))
        return importing::runCommandLine(args.mid(1), out, err);
    if (exportRun)
        return exporting::runCommandLine(args.mid(1), out, err);
    int sample = -1;
    if (args.size() == 3 && args[0] == QLatin1String("--ornek-veri")) {
        bool ok = false;
        sample = args[1].toInt(&ok);
        if (!ok || sample < 0) {
            err << "ÖRNEK KAYIT SAYISI GEÇERSİZ: " << args[1] << "\n";
            return 2;
        }
        args = args.mid(2);
    }
    // An unknown option is no folder name: "./--yardim" names such a folder.
    if (args.size() != 1 || args[0].startsWith(QLatin1Char('-'))) {
        err << kUsage;
        return 2;
    }
    const QString folder = args[0];
    const bool exists = QFileInfo::exists(QDir(folder).filePath(QStringLiteral("firmalar.mdb")));
    // A folder whose data lies on a server needs no files for sample data.
    if (sample < 0 || (!exists && !store::serverBacked(folder))) {
        try {
            store::createDatabaseFiles(folder);
        } catch (const store::StoreError& e) {
            err << "VERİTABANI DOSYALARI OLUŞTURULAMADI: "
                << store::causeText(e.cause(), e.message()) << "\n";
            return 1;
        }
        out << "Veritabanı dosyaları oluşturuldu: " << folder << "\n";
    }
    if (sample >= 0) {
        try {
            setup::addSampleData(folder, {sample, sample});
        } catch (const store::StoreError& e) {
            if (e.isServerUnreachable())
                err << store::kServerUnreachable << "\n" << e.message() << "\n";
            else
                err << "ÖRNEK VERİLER EKLENEMEDİ: " << store::causeText(e.cause(), e.message())
                    << "\n";
            return 1;
        }
        out << "Örnek veriler eklendi: " << sample << " firma, " << sample << " kişi\n";
    }
    return 0;
}
