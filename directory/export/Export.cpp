/*
 * Runs one export from chosen records to a file, for both the screen and the command line.
 * writeExport opens an ExportFile and dispatches on the format to the PDF, vCard or CSV writer
 * through a progress wrapper, then commits or cancels the file. runCommandLine parses arguments,
 * checks the program folder, reads the records and calls writeExport without progress. The
 * remaining functions build the Turkish header texts and result lines.
 */
#include "Export.h"

#include "CsvWriter.h"
#include "ExportFile.h"
#include "VCardWriter.h"
#include "mailing/MailAccounts.h"
#include "store/Server.h"
#include "store/Store.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace exporting {

// Only the last suffix counts, compared case-insensitively: "Rehber.PDF" is Pdf, and "a.csv.bak"
// is Unknown.
Format formatOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"pdf")
        return Format::Pdf;
    if (suffix == u"vcf")
        return Format::VCard;
    if (suffix == u"csv")
        return Format::Csv;
    return Format::Unknown;
}

Outcome writeExport(const QString& path, Format format, const Records& records,
                    const PhoneListHeader& header, const Progress& progress)
{
    Outcome out;
    bool stopped = false;
    // A writer returning false may mean a stop or a failed write; stopped records which one, so a
    // stop is reported as Cancelled rather than Failed. With no caller progress it always
    // continues.
    const Progress watched = [&](qsizetype done) {
        if (progress && !progress(done))
            stopped = true;
        return !stopped;
    };
    ExportFile file(path);
    if (!file.open()) {
        out.failure = file.failure();
        return out;
    }
    bool written = false;
    // Running out of memory while building pages or lines becomes a failure text. The temporary
    // file is thrown away, so an earlier file at the path stays as it was.
    try {
        switch (format) {
        case Format::Pdf:
            written = writePdf(file, records, header, watched);
            break;
        case Format::VCard:
            written = writeVCards(file, records, watched);
            break;
        case Format::Csv:
            written = writeCsv(file, records, watched);
            break;
        // Leaves written false, so an unknown format ends below as a failure.
        case Format::Unknown:
            break;
        }
    } catch (const std::bad_alloc&) {
        file.cancel();
        out.failure = QStringLiteral("BELLEK YETMEDİ.");
        return out;
    }
    if (stopped) {
        file.cancel();
        out.status = Outcome::Status::Cancelled;
        return out;
    }
    // The file's own failure text is preferred. A writer that returned false with no file error,
    // as for Unknown, gets the generic text.
    if (!written || !file.commit()) {
        out.failure =
            file.failure().isEmpty() ? QStringLiteral("DOSYA YAZILAMADI.") : file.failure();
        file.cancel();
        return out;
    }
    out.status = Outcome::Status::Written;
    out.records = records.size();
    return out;
}

QString writtenLine(qsizetype records, const QString& path)
{
    return QStringLiteral("%1 KAYIT %2 DOSYASINA YAZILDI.").arg(records).arg(path);
}

QString scopeLine(const Selection& selection)
{
    QString line = selection.kind == store::Kind::Company ? QStringLiteral("FİRMALAR")
                                                          : QStringLiteral("KİŞİLER");
    line += QStringLiteral(" - KATEGORİ: ") +
            (selection.category ? *selection.category : QStringLiteral("TÜMÜ"));
    if (!selection.searchText.isEmpty())
        line += QStringLiteral(" - ARANAN: ") + selection.searchText;
    return line;
}

QString officeTitle()
{
    try {
        for (const mailing::MailAccount& a : mailing::readMailAccounts())
            if (!a.sender.trimmed().isEmpty())
                return a.sender.trimmed();
    } catch (const store::StoreError&) {
        // Without the mail settings the list carries the program's name.
    }
    return QStringLiteral("VELMORA");
}

// --kisiler and --kategori may come anywhere among the arguments, and every other argument is
// positional; exactly two positional arguments are needed. A trailing --kategori with no name
// after it counts as a positional argument.
int runCommandLine(const QStringList& args, QTextStream& out, QTextStream& err)
{
    Selection selection;
    QStringList plain;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--kisiler"))
            selection.kind = store::Kind::Person;
        else if (args[i] == QLatin1String("--kategori") && i + 1 < args.size())
            selection.category = args[++i];
        else
            plain.append(args[i]);
    }
    if (plain.size() != 2) {
        err << "Kullanım: velmora-kur --disa-aktar [--kisiler] [--kategori AD] DOSYA KLASÖR\n";
        return 2;
    }
    // Made absolute here, so the summary and failure lines show the full target path.
    const QString path = QFileInfo(plain[0]).absoluteFilePath();
    const QString folder = plain[1];
    const Format format = formatOf(path);
    if (format == Format::Unknown) {
        err << "DOSYA TÜRÜ TANINMADI (.pdf, .vcf YA DA .csv OLMALI): " << plain[0] << "\n";
        return 2;
    }
    // A folder whose directory lies on a server has no files to look for.
    if (!store::serverBacked(folder) &&
        !QFileInfo(QDir(folder).filePath(QStringLiteral("firmalar.mdb"))).isFile()) {
        err << "PROGRAM KLASÖRÜNDE VERİTABANI DOSYASI (firmalar.mdb) YOK: " << folder << "\n";
        return 1;
    }
    store::setProgramFolder(folder);
    Records records;
    try {
        records = readRecords(selection);
    } catch (const store::StoreError& e) {
        if (e.isServerUnreachable())
            err << kFailed << " " << store::kServerUnreachable << " " << e.message() << "\n";
        else
            err << kFailed << " VERİTABANI HATASI: " << e.message() << "\n";
        return 1;
    }
    // No progress is passed, so a command-line export runs to its end unless it fails.
    const PhoneListHeader header{officeTitle(), scopeLine(selection), QDate::currentDate()};
    const Outcome outcome = writeExport(path, format, records, header);
    if (outcome.status != Outcome::Status::Written) {
        err << kFailed << " " << outcome.failure << " HEDEF: " << path << "\n";
        return 1;
    }
    out << writtenLine(outcome.records, path) << "\n";
    return 0;
}

}  // namespace exporting
