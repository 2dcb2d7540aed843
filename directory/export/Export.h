#pragma once
// The export of a book as a phone list (printed or PDF), vCard or CSV: the
// format, the writing into a file of its owner's alone by write-then-rename,
// and the texts that tell the user how it went. The screen (DIŞA AKTAR) and
// velmora-kur --disa-aktar both run it.

#include "PhoneList.h"
#include "Progress.h"
#include "Records.h"

#include <QString>
#include <QStringList>

class QTextStream;

namespace exporting {

enum class Format { Pdf, VCard, Csv, Unknown };

// The format a file name's extension names (.pdf, .vcf, .csv).
Format formatOf(const QString& path);

struct Outcome {
    enum class Status { Written, Cancelled, Failed };
    Status status = Status::Failed;
    qsizetype records = 0;
    QString failure;  // why it failed, in Turkish
};

// Writes `records` to `path` in `format`. A cancelled or failed export
// leaves no file (and an earlier file at `path` as it was).
Outcome writeExport(const QString& path, Format format, const Records& records,
                    const PhoneListHeader& header, const Progress& progress = {});

// "12 KAYIT /yol/rehber.pdf DOSYASINA YAZILDI."
QString writtenLine(qsizetype records, const QString& path);
// The headline of a failed export.
inline constexpr const char* kFailed = "DIŞA AKTARILAMADI.";

// What was chosen, for the list's header: "FİRMALAR - KATEGORİ: TÜMÜ".
QString scopeLine(const Selection& selection);
// The office's title line: the sender name of its first mail account that
// has one, else the program's name.
QString officeTitle();

// velmora-kur --disa-aktar [--kisiler] [--kategori AD] DOSYA KLASÖR: prints
// the summary line on `out` or the reason for failing on `err`. Returns 0
// done, 1 failure, 2 wrong arguments. Needs a QGuiApplication (the phone
// list is set in a font).
int runCommandLine(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace exporting
