/*
 * Implements the QoraZip widget. Each engine host is created on first use and prepared again on
 * every call. A job starts when its start word and option string are sent to the engine; an
 * accepted job goes to the matching JobWatch, which later emits Progress, Status and Finished.
 * Pause, resume and priority go to both engines, while cancel goes only to engines already loaded.
 * ListZip drives the compression engine's listzip phases over one shared record and emits
 * ZipInformation for each entry. Refused starts and bad priorities are reported through the
 * ErrorCode signal.
 */
#include "QoraZip.h"

#include "AboutBox.h"
#include "EngineHost.h"
#include "FolderBrowser.h"
#include "JobWatch.h"
#include "ListingRecord.h"
#include "Seam.h"
#include "contract/ControlErrors.h"
#include "contract/EngineCommands.h"
#include "contract/ListingResults.h"

#include <QFile>
#include <QPainter>
#include <QPointer>

using qorazip::EngineHost;
using qorazip::JobWatch;
namespace word = qzcontract::command;
namespace controlerror = qzcontract::controlerror;
namespace listing = qzcontract::listing;

namespace qorazip {

// The description is kept twice: as the QString the caller reads back, and as the std::string that
// what() returns.
ControlError::ControlError(int number, const QString& description)
    : std::runtime_error(description.toStdString()),
      number_(number),
      description_(description)
{}

}  // namespace qorazip

namespace {

constexpr int kTwipsPerPixel = 15;

// A function-local static, so one chooser is shared by every QoraZip in the process; while it is
// empty, the seam's dialog is used.
QoraZip::FolderChooser& folderChooser()
{
    static QoraZip::FolderChooser chooser;
    return chooser;
}

// Only the two busy errors and the bad priority have their own text; every other code gets
// "Unexpected error".
QString controlErrorText(int code)
{
    switch (code) {
    case controlerror::kUnzipBusy:
        return QStringLiteral("Already running , wait for the end of execution before calling "
                              "the QoraZipUncompress again");
    case controlerror::kZipBusy:
        return QStringLiteral("Already running , wait for the end of execution before calling "
                              "the QoraZipCompress again");
    case controlerror::kBadPriority:
        return QStringLiteral("Invalid processor priority level");
    default:
        return QStringLiteral("Unexpected error");
    }
}

// A listing text buffer: 259 spaces and a NUL.
QByteArray listingBuffer()
{
    // kListingBufferSize is 260, so the engine sees 259 spaces ending in a NUL even if it writes
    // nothing.
    QByteArray buffer(qorazip::kListingBufferSize, ' ');
    buffer[qorazip::kListingBufferSize - 1] = '\0';
    return buffer;
}

// Decodes as UTF-8 up to the first NUL or the end of the buffer; unlike nameText, it does not keep
// stray bytes.
QString cutAtNul(const QByteArray& buffer)
{
    return QString::fromUtf8(buffer.constData(), qstrnlen(buffer.constData(), buffer.size()));
}

// Length of the valid UTF-8 sequence at p (at most n bytes), or 0. Encoded
// surrogates are not valid, so that U+DC80 to U+DCFF stand only for bytes.
int utf8Sequence(const unsigned char* p, qsizetype n, char32_t& code)
{
    const unsigned char b = p[0];
    int length;
    char32_t min;
    if (b < 0x80) {
        code = b;
        return 1;
    }
    if ((b & 0xe0) == 0xc0) {
        length = 2, min = 0x80, code = b & 0x1f;
    } else if ((b & 0xf0) == 0xe0) {
        length = 3, min = 0x800, code = b & 0x0f;
    } else if ((b & 0xf8) == 0xf0) {
        length = 4, min = 0x10000, code = b & 0x07;
    } else {
        return 0;
    }
    // A lead byte whose sequence would run past the end is invalid, for example a lone E2 as the
    // last byte.
    if (n < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3f);
    }
    // min rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it gives 0 and both
    // bytes fall back to single bytes.
    if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

// An entry name from the listing buffer, cut at its NUL, without loss.
QString nameText(const QByteArray& buffer)
{
    const auto* p = reinterpret_cast<const unsigned char*>(buffer.constData());
    const qsizetype n = qsizetype(qstrnlen(buffer.constData(), buffer.size()));
    QString text;
    text.reserve(n);
    for (qsizetype i = 0; i < n;) {
        char32_t code = 0;
        const int length = utf8Sequence(p + i, n - i, code);
        if (length == 0) {
            // Only bytes of 0x80 or more reach this point, so they map to U+DC80 to U+DCFF, which
            // nameBytes turns back into the same byte. For example, a lone E9 becomes U+DCE9.
            text.append(QChar(char16_t(0xdc00 + p[i])));
            ++i;
            continue;
        }
        // One character as it is (a byte order mark too).
        if (QChar::requiresSurrogates(code)) {
            text.append(QChar(QChar::highSurrogate(code)));
            text.append(QChar(QChar::lowSurrogate(code)));
        } else {
            text.append(QChar(char16_t(code)));
        }
        i += length;
    }
    return text;
}

}  // namespace

QoraZip::QoraZip(QWidget* parent)
    : QWidget(parent),
      Timer1(std::make_unique<JobWatch>(*this, qorazip::ExtractionWatch)),
      Timer2(std::make_unique<JobWatch>(*this, qorazip::CompressionWatch))
{
    // The twips size is rounded to whole pixels at 15 twips per pixel, so 480 twips would give a
    // fixed 32 by 32 widget.
    const int side = qRound(double(kSizeTwips) / kTwipsPerPixel);
    setFixedSize(side, side);
    setToolTip(QLatin1String(qorazip::kControlTitle));
}

QoraZip::~QoraZip()
{
    // Only idle engines are unloaded; an engine whose job still runs stays
    // loaded and its worker finishes on its own.
    Timer1.reset();
    Timer2.reset();
    // A status of 0 means no job is running, the same test that JobWatch uses to decide a job has
    // ended.
    if (unzip_ && unzip_->IsLoaded() && unzip_->ask(QLatin1String(word::kUnzipStatus)) == 0)
        unzip_->Deinit();
    if (zip_ && zip_->IsLoaded() && zip_->ask(QLatin1String(word::kZipStatus)) == 0)
        zip_->Deinit();
}

void QoraZip::setSeam(seam::Seam* seam)
{
    // Hosts that already exist get the seam here; hosts created later take it in unzipHost or
    // zipHost.
    seam_ = seam;
    for (EngineHost* host : {unzip_.get(), zip_.get()})
        if (host)
            host->setSeam(seam);
}

seam::Seam& QoraZip::boxes() const
{
    return seam_ ? *seam_ : seam::current();
}

EngineHost& QoraZip::unzipHost()
{
    if (!unzip_) {
        unzip_ = std::make_unique<EngineHost>(qorazip::UnzipClass);
        unzip_->setSeam(seam_);
    }
    // Init(false) returns at once when the host is prepared, and otherwise retries. It may throw
    // ControlError, and a failed load leaves IsLoaded false after its message box.
    unzip_->Init(false);
    return *unzip_;
}

EngineHost& QoraZip::zipHost()
{
    if (!zip_) {
        zip_ = std::make_unique<EngineHost>(qorazip::ZipClass);
        zip_->setSeam(seam_);
    }
    zip_->Init(false);
    return *zip_;
}

QString QoraZip::QoraBrowseForFolder(const QString& Title, const QString& InitDir)
{
    // A chooser set through setFolderChooser replaces the dialog for every control.
    if (folderChooser())
        return folderChooser()(Title, InitDir);
    return qorazip::browseForFolder(boxes(), Title, InitDir);
}

void QoraZip::setFolderChooser(FolderChooser chooser)
{
    folderChooser() = std::move(chooser);
}

void QoraZip::startJob(EngineHost& host, JobWatch& watch, const QString& command)
{
    QPointer<QoraZip> alive(this);
    // Emitted before anything else, and the handler may destroy the control, hence the alive
    // check.
    emit Progress(0);
    if (!alive)
        return;  // the host destroyed the control from its handler
    if (!host.IsLoaded()) {
        // The message box has been shown; the job is reported as failed at
        // the next tick instead of as done.
        watch.reportLoadFailure(host);
        return;
    }
    // Copied because CallWindow2 writes the engine's text back into its arguments.
    QString options = command;
    QString unused = QStringLiteral(" ");
    // A nonzero reply means the engine refused the start; ErrorCode carries 30 or 31, and no watch
    // starts.
    if (host.CallWindow2(QLatin1String(watch.kind().startCommand), options, unused, 0) != 0) {
        RaiseControlError(watch.kind().busyError);
        return;
    }
    watch.watch(host);
}

void QoraZip::QoraZipUncompress(const QString& Command)
{
    // unzipHost may throw ControlError before any signal is emitted.
    startJob(unzipHost(), *Timer1, Command);
}

void QoraZip::QoraZipCompress(const QString& Command)
{
    startJob(zipHost(), *Timer2, Command);
}

void QoraZip::QoraZipPause()
{
    // Both hosts are prepared first, which loads an engine that has not been used yet. A host that
    // failed to load shows its message box in ask and does nothing else.
    EngineHost& unzip = unzipHost();
    EngineHost& zip = zipHost();
    unzip.ask(QLatin1String(word::kPause));
    zip.ask(QLatin1String(word::kPause));
}

void QoraZip::QoraZipResume()
{
    EngineHost& unzip = unzipHost();
    EngineHost& zip = zipHost();
    unzip.ask(QLatin1String(word::kResume));
    zip.ask(QLatin1String(word::kResume));
}

void QoraZip::QoraZipCancel()
{
    // Only engines already loaded are told, so cancelling never creates or loads an engine.
    if (unzip_ && unzip_->IsLoaded())
        unzip_->ask(QLatin1String(word::kCancel));
    if (zip_ && zip_->IsLoaded())
        zip_->ask(QLatin1String(word::kCancel));
}

QString QoraZip::ControlName() const
{
    return QLatin1String(qorazip::kControlTitle);
}

void QoraZip::About()
{
    qorazip::AboutBox box(this);
    // Shown through the seam, so a test seam can answer the dialog instead of a user.
    boxes().showModal(&box);
}

int32_t QoraZip::ListZip(const QString& filename, bool ShowFolders)
{
    EngineHost& host = zipHost();
    // kCannotOpen doubles as the answer for an engine that is not loaded.
    if (!host.IsLoaded())
        return listing::kCannotOpen;  // the message box has been shown; nothing can be listed

    const QByteArray archive = QFile::encodeName(filename);
    QByteArray name = listingBuffer();
    QByteArray crc = listingBuffer();
    qorazip::ListingRecord record{};
    record.archiveName = archive.constData();
    record.entryName = name.data();
    record.crcText = crc.data();

    const QString command = QLatin1String(word::kListZip);
    // The engine reads archiveName and fills the record and its two buffers through this address,
    // which stays valid until ListZip returns.
    intptr_t address = reinterpret_cast<intptr_t>(&record);
    auto phase = [&](intptr_t number) {
        intptr_t which = number;
        return host.CallWindowLONG(command, which, address, 0);
    };

    const int32_t opened = phase(listing::kPhaseOpen);
    // The close phase runs even after a failed open. The open answer (1, 2 or 3) is returned as it
    // is.
    if (opened != listing::kOk) {
        phase(listing::kPhaseClose);
        return opened;
    }
    QPointer<QoraZip> alive(this);
    int32_t more = 0;
    do {
        // Every entry starts from fresh buffers of spaces ending in a NUL, so no text from the
        // previous entry remains.
        name = listingBuffer();
        crc = listingBuffer();
        record.entryName = name.data();
        record.crcText = crc.data();
        // The entry read by the call that answers kNoEntry is still reported. With two entries,
        // the answers are 0 then 3, and both entries are emitted.
        more = phase(listing::kPhaseNext);
        if (ShowFolders || record.isFolder == 0) {
            emit ZipInformation(nameText(name), cutAtNul(crc), record.Version, record.wYear,
                                record.wMonth, record.wDayOfWeek, record.wDay, record.wHour,
                                record.wMinute, record.wSecond, record.wMilliseconds,
                                record.crc32Long, record.Compressedsize, record.Uncompressedsize,
                                record.NumberOfEntries, record.NumFolders, record.NumFiles,
                                record.Ratio, record.IsEncrypted != 0, record.ZipCompressionMethod);
            // A handler that destroyed the control ends the listing at once.
            if (!alive)
                return listing::kOk;
        }
    } while (more == listing::kOk);
    phase(listing::kPhaseClose);
    return listing::kOk;
}

// Reverses nameText: U+DC80 to U+DCFF become their raw byte again, and a valid surrogate pair
// becomes one 4-byte UTF-8 sequence. For example, U+DCE9 gives E9, while é gives C3 A9.
QByteArray QoraZip::nameBytes(const QString& filename)
{
    QByteArray bytes;
    bytes.reserve(filename.size());
    for (qsizetype i = 0; i < filename.size(); ++i) {
        const char16_t unit = filename.at(i).unicode();
        const bool pairs = QChar::isHighSurrogate(unit) && i + 1 < filename.size() &&
                           filename.at(i + 1).isLowSurrogate();
        if (unit >= 0xdc80 && unit <= 0xdcff) {
            bytes.append(char(unit - 0xdc00));
        } else if (pairs) {
            bytes.append(filename.mid(i, 2).toUtf8());
            ++i;
        } else {
            bytes.append(QString(QChar(unit)).toUtf8());
        }
    }
    return bytes;
}

namespace {

QString processorText(EngineHost& host, const char* command, const QString& second)
{
    // A 300-character text of spaces receives the answer; the reply code is ignored, and the text
    // comes back as the engine left it, cut at its NUL.
    QString text(300, QLatin1Char(' '));
    QString text2 = second;
    host.CallWindow2(QLatin1String(command), text, text2, 0);
    return text;
}

}  // namespace

QString QoraZip::GetCPUSpeed()
{
    return processorText(unzipHost(), word::kCpuSpeed, QString());
}

QString QoraZip::GetCPUVendor()
{
    return processorText(unzipHost(), word::kCpuName, QStringLiteral(" "));
}

QString QoraZip::GetCPUBrandString()
{
    return processorText(unzipHost(), word::kBrandString, QStringLiteral(" "));
}

void QoraZip::SetProcessorPriority(int32_t Priority)
{
    EngineHost& unzip = unzipHost();
    EngineHost& zip = zipHost();
    // Both hosts are already prepared at this point. Only 1 to 7 are passed on; any other value
    // raises kBadPriority and sends nothing.
    if (Priority < 1 || Priority > 7) {
        RaiseControlError(controlerror::kBadPriority);
        return;
    }
    unzip.ask(QLatin1String(word::kSetPriority), Priority);
    zip.ask(QLatin1String(word::kSetPriority), Priority);
}

void QoraZip::RaiseControlError(int code)
{
    const QString text = controlErrorText(code);
    const bool known = code == controlerror::kUnzipBusy || code == controlerror::kZipBusy ||
                       code == controlerror::kBadPriority;
    // Any code other than the three known ones is reported as kUnexpected.
    emit ErrorCode(known ? code : controlerror::kUnexpected, text);
}

void QoraZip::paintEvent(QPaintEvent*)
{
    // The control's own small picture: a folder-coloured tile with "QZ".
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so that the one-pixel border stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(QColor(0x4a, 0x3b, 0x12), 1));
    painter.setBrush(QColor(0xe8, 0xc3, 0x4f));
    painter.drawRoundedRect(r, 4, 4);
    QFont font = painter.font();
    font.setBold(true);
    // The text is a third of the height but never under 8 pixels; a 32-pixel control gives 10.
    font.setPixelSize(qMax(8, height() / 3));
    painter.setFont(font);
    painter.setPen(QColor(0x2b, 0x22, 0x0a));
    painter.drawText(r, Qt::AlignCenter, QStringLiteral("QZ"));
}
