/*
 * Turns the arguments after the import switch into one import run. Flags choose the book and the
 * default category, and exactly two plain arguments name the file and the program folder. The
 * folder must hold the database file unless its directory is on a server. Read and store failures
 * become a message on the error stream.
 */
#include "CommandLine.h"

#include "store/Server.h"

#include "Importer.h"
#include "store/Store.h"
#include "widgets/Failure.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace importing {

int runCommandLine(const QStringList& args, QTextStream& out, QTextStream& err)
{
    screens::Kind kind = screens::Kind::Company;
    QString category;
    QStringList plain;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--kisiler")) {
            kind = screens::Kind::Person;
        } else if (args[i] == QLatin1String("--kategori") && i + 1 < args.size()) {
            category = args[++i];
        } else {
            plain.append(args[i]);
        }
    }
    if (plain.size() != 2) {
        err << "Kullanım: velmora-kur --ice-aktar [--kisiler] [--kategori AD] DOSYA KLASÖR\n";
        return 2;
    }
    const QString file = plain[0];
    const QString folder = plain[1];
    // A folder whose directory lies on a server has no files to look for.
    if (!store::serverBacked(folder) &&
        !QFileInfo(QDir(folder).filePath(QStringLiteral("firmalar.mdb"))).isFile()) {
        err << "PROGRAM KLASÖRÜNDE VERİTABANI DOSYASI (firmalar.mdb) YOK: " << folder << "\n";
        return 1;
    }
    try {
        const Prepared prepared = prepareFile(file, kind);
        const Summary summary = importRows(prepared, kind, category, folder);
        out << "İÇE AKTARMA TAMAMLANDI: " << summary.text() << "\n";
        // Even when the import has finished, a non-empty mailing failure makes the exit code 1.
        return summary.mailingFailure.isEmpty() ? 0 : 1;
    } catch (const ReadError& e) {
        err << "İÇE AKTARILAMADI, HİÇBİR KAYIT EKLENMEDİ. " << e.text() << "\n";
    } catch (const store::StoreError& e) {
        err << "İÇE AKTARILAMADI, HİÇBİR KAYIT EKLENMEDİ. VERİTABANI HATASI: "
            << store::causeText(e.cause(), e.message()) << "\n";
    }
    return 1;
}

}  // namespace importing
