#pragma once
// QoraZip, the zip control: a small widget that a host places on its form.
//
// The control does no archive work itself. It writes its two engine
// libraries into a private folder below the user's temporary folder, loads
// them, forwards option strings to them and watches the running jobs with
// two 100 ms timers, turning what it sees into Qt signals:
//
//   control.QoraZipCompress("<files-selection=*.*>...");   // or QoraZipUncompress
//   -> Progress(0), Status(1), Progress(25), Status(2), ..., Progress(100),
//      Status(0), Finished(0, "Normal; no errors or warnings detected.")
//
// Every signal is emitted on the thread that owns the control, from inside a
// method call or a timer tick. Connect to them directly.
//
// Methods that need an engine prepare it first. When the engine folder cannot
// be made private to the user, or an engine file cannot be written or checked,
// such a method throws qorazip::ControlError with number 5001 and nothing is
// loaded. A missing or unloadable engine library shows a message box. The
// control's message boxes and modal screens go through the seam its host
// hands it with setSeam() (common/Seam.h); without one they are shown as they
// are.

#include "contract/ControlErrors.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#if defined(QORAZIP_LIBRARY)
#define QORAZIP_EXPORT __attribute__((visibility("default")))
#else
#define QORAZIP_EXPORT
#endif

namespace seam {
class Seam;
}

namespace qorazip {

class EngineHost;
class JobWatch;

// A run-time error of the control: number and description.
class QORAZIP_EXPORT ControlError : public std::runtime_error {
public:
    ControlError(int number, const QString& description);
    int number() const { return number_; }
    QString description() const { return description_; }

private:
    int number_;
    QString description_;
};

// The number of the error that preparing an engine can end with.
inline constexpr int kPrepareError = qzcontract::controlerror::kPrepare;

}  // namespace qorazip

class QORAZIP_EXPORT QoraZip : public QWidget {
    Q_OBJECT

public:
    explicit QoraZip(QWidget* parent = nullptr);
    // Unloads the engines that are idle; an engine whose job still runs stays
    // loaded and its worker finishes on its own.
    ~QoraZip() override;

    // The seam through which the control shows its message boxes, its about
    // box and its folder dialog: the host's own (seam::forwarding() hands
    // every box to whatever seam the host has in force). The host keeps
    // ownership; nullptr shows the boxes as they are.
    void setSeam(seam::Seam* seam);

    // Folder chooser: a modal folder dialog titled `Title` that opens on
    // `InitDir` and shows the selected folder in a status line. The chosen
    // folder, or an empty string on cancel.
    QString QoraBrowseForFolder(const QString& Title, const QString& InitDir);

    // Start an extraction or a compression job. Progress(0) is emitted at
    // once; a busy engine gives ErrorCode 30 / 31, else the job is watched
    // until its Finished. The option string is not checked here: every
    // problem with it comes back through Finished.
    void QoraZipUncompress(const QString& Command);
    void QoraZipCompress(const QString& Command);

    // Pause and resume both engines (loading them if need be); cancel the
    // job of each engine that is loaded.
    void QoraZipPause();
    void QoraZipResume();
    void QoraZipCancel();

    // The control library's title.
    QString ControlName() const;
    // The about box, shown modally.
    void About();

    // Lists an archive through ZipInformation, one signal per entry (folder
    // entries only with ShowFolders). 0 when the listing ran to its end;
    // 1 the archive cannot be opened, 2 it is shorter than 22 bytes, 3 it
    // holds no local header.
    int32_t ListZip(const QString& filename, bool ShowFolders = false);
    // An entry name of ZipInformation holds the name's bytes decoded as
    // UTF-8; each byte that is not part of valid UTF-8 arrives as one code
    // unit U+DC80 to U+DCFF (0xDC00 plus the byte), so nothing is lost.
    // This gives the name's bytes back exactly.
    static QByteArray nameBytes(const QString& filename);

    // Processor facts, measured by the extraction engine.
    QString GetCPUSpeed();
    QString GetCPUVendor();
    QString GetCPUBrandString();

    // Worker priority of the next job of each engine, 1 (idle) to 7
    // (time-critical); anything else gives ErrorCode 32.
    void SetProcessorPriority(int32_t Priority);

    // The folder chooser behind QoraBrowseForFolder; a host's tests may
    // replace it. An empty function restores the folder dialog.
    using FolderChooser =
        std::function<QString(const QString& title, const QString& initialFolder)>;
    static void setFolderChooser(FolderChooser chooser);

    // The fixed size of the control: 560 twips each way.
    static constexpr int kSizeTwips = 560;

signals:
    void Finished(int ReturnCode, const QString& ReturnDescription);
    void Warning(int WarningCode, const QString& WarningDescription);
    void Progress(int Progress);
    void Status(int value);
    void ZipInformation(const QString& filename, const QString& CRC32String, int Version, int wYear,
                        int wMonth, int wDayOfWeek, int wDay, int wHour, int wMinute, int wSecond,
                        int wMilliseconds, int crc32Long, int Compressedsize, int Uncompressedsize,
                        int NumberOfEntries, int NumFolders, int NumFiles, int Ratio,
                        bool IsEncrypted, int ZipCompressionMethod);
    void ErrorCode(int ErrorNumber, const QString& ErrorDescription);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qorazip::EngineHost& unzipHost();
    qorazip::EngineHost& zipHost();
    void startJob(qorazip::EngineHost& host, qorazip::JobWatch& watch, const QString& command);
    void RaiseControlError(int code);
    seam::Seam& boxes() const;

    std::unique_ptr<qorazip::EngineHost> unzip_;
    std::unique_ptr<qorazip::EngineHost> zip_;
    std::unique_ptr<qorazip::JobWatch> Timer1;  // extraction engine
    std::unique_ptr<qorazip::JobWatch> Timer2;  // compression engine
    seam::Seam* seam_ = nullptr;
};
