#pragma once
// Watches the job of one engine by polling it every 100 ms and turns what it
// sees into the control's Progress, Status, Warning and Finished signals.
// Timer1 (extraction engine) and Timer2 (compression engine) are the same
// class; WatchKind holds their differences.

#include "contract/ControlErrors.h"
#include "contract/EngineCommands.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QoraZip;

namespace qorazip {

class EngineHost;

struct WatchKind {
    const char* name;           // "Timer1" or "Timer2"
    const char* startCommand;   // "qoraunzip" / "qorazip"
    const char* statusCommand;  // "unzipstatus" / "zipstatus"
    const char* resultCommand;  // "unziperrorstring" / "ziperrorstring"
    int busyError;              // control error of a refused start: 30 / 31
    // Compression only: Status signals, and the remembered progress and
    // status set to -1 when a job ends. The extraction watch keeps its last
    // progress into the next job.
    bool reportsStatus;
};

inline constexpr WatchKind ExtractionWatch{"Timer1",
                                           qzcontract::command::kUnzipStart,
                                           qzcontract::command::kUnzipStatus,
                                           qzcontract::command::kUnzipResult,
                                           qzcontract::controlerror::kUnzipBusy,
                                           false};
inline constexpr WatchKind CompressionWatch{"Timer2",
                                            qzcontract::command::kZipStart,
                                            qzcontract::command::kZipStatus,
                                            qzcontract::command::kZipResult,
                                            qzcontract::controlerror::kZipBusy,
                                            true};

inline constexpr int kTickMilliseconds = 100;
inline constexpr char kPriorityWarningText[] = "Warning , unable to set the processor priority";
// Length of the text of spaces that receives a job's result text.
inline constexpr int kResultBufferLength = 500;

class JobWatch : public QObject {
    Q_OBJECT

public:
    JobWatch(QoraZip& control, const WatchKind& kind);

    const WatchKind& kind() const { return kind_; }

    // Starts watching the job that `host` has just accepted.
    void watch(EngineHost& host);
    // The engine could not be loaded, so no job started: the next tick
    // reports the job as failed instead of as a success.
    void reportLoadFailure(EngineHost& host);

    bool isActive() const { return timer_.isActive(); }
    int lastProgress() const { return lastProgress_; }
    int lastStatus() const { return lastStatus_; }

    // One tick; public so that tests can tick by hand (the watch is the
    // control's child named after kind().name).
    void tick();

private:
    void endJob(int code, const QString& text, int warning);

    QoraZip& control_;
    WatchKind kind_;
    QTimer timer_;
    EngineHost* host_ = nullptr;
    bool inTick_ = false;
    bool jobWatched_ = false;  // an accepted job whose end is still to come
    int pendingLoadFailures_ = 0;
    QString loadFailureText_;
    int lastProgress_ = 0;
    int lastStatus_ = 0;
};

}  // namespace qorazip
