#include "JobWatch.h"

#include "EngineHost.h"
#include "QoraZip.h"

namespace qorazip {

JobWatch::JobWatch(QoraZip& control, const WatchKind& kind)
    : QObject(&control),
      control_(control),
      kind_(kind)
{
    // A child of the control by the timer's name, so that a test can find it
    // and tick it by hand. The control destroys it first.
    setObjectName(QLatin1String(kind.name));
    timer_.setObjectName(QLatin1String(kind.name));
    timer_.setInterval(kTickMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &JobWatch::tick);
}

void JobWatch::watch(EngineHost& host)
{
    host_ = &host;
    jobWatched_ = true;
    timer_.start();
}

void JobWatch::reportLoadFailure(EngineHost& host)
{
    host_ = &host;
    loadFailureText_ = host.loadFailure();
    ++pendingLoadFailures_;
    timer_.start();
}

void JobWatch::tick()
{
    // A tick never starts while the previous one still runs, for example
    // while a host's handler shows a modal dialog from inside it.
    if (inTick_ || !host_)
        return;
    inTick_ = true;
    QPointer<QoraZip> alive(&control_);

    if (pendingLoadFailures_ > 0) {
        --pendingLoadFailures_;
        endJob(kPrepareError, loadFailureText_, 0);
    } else if (!jobWatched_) {
        timer_.stop();
    } else {
        bool prepared = true;
        try {
            host_->Init(false);
        } catch (const ControlError&) {
            prepared = false;
        }
        if (!prepared || !host_->IsLoaded()) {
            // The engine is gone from under a job: nothing more can be
            // learnt about it.
            jobWatched_ = false;
            endJob(kPrepareError, prepared ? host_->loadFailure() : prepareErrorDescription(), 0);
        } else {
            const QString status = QLatin1String(kind_.statusCommand);
            if (host_->ask(status) != 0) {
                const int progress = host_->ask(QLatin1String(qzcontract::command::kProgress));
                if (progress != lastProgress_) {
                    lastProgress_ = progress;
                    emit control_.Progress(progress);
                    if (!alive)
                        return;
                }
                if (kind_.reportsStatus) {
                    const int now = host_->ask(status);
                    if (now != lastStatus_) {
                        lastStatus_ = now;
                        emit control_.Status(now);
                        if (!alive)
                            return;
                    }
                }
            } else {
                QString text(kResultBufferLength, QLatin1Char(' '));
                QString second(2, QLatin1Char(' '));
                const int code =
                    host_->CallWindow2(QLatin1String(kind_.resultCommand), text, second, 0);
                const qsizetype lineFeed = text.indexOf(QLatin1Char('\n'));
                if (lineFeed >= 0)
                    text.truncate(lineFeed);
                const int warning = host_->ask(QLatin1String(qzcontract::command::kWarningValue));
                jobWatched_ = false;
                endJob(code, text, warning);
            }
        }
    }
    if (alive)
        inTick_ = false;
}

void JobWatch::endJob(int code, const QString& text, int warning)
{
    if (kind_.reportsStatus) {
        lastProgress_ = -1;
        lastStatus_ = -1;
    }
    // Stopped before the end is reported, so that a host which starts its
    // next job from the Finished handler has that job watched. A job that
    // was accepted after a failed start keeps the timer going.
    if (pendingLoadFailures_ == 0 && !jobWatched_)
        timer_.stop();

    QPointer<QoraZip> alive(&control_);
    if (warning != 0) {
        emit control_.Warning(warning, QLatin1String(kPriorityWarningText));
        if (!alive)
            return;
    }
    emit control_.Progress(100);
    if (!alive)
        return;
    if (kind_.reportsStatus) {
        emit control_.Status(0);
        if (!alive)
            return;
    }
    emit control_.Finished(code, text);
}

}  // namespace qorazip
