#pragma once
// Termination signals as a request to stop: SIGTERM, SIGINT and SIGHUP no
// longer end yedekle on the spot (which left half-written files behind);
// the handler notes the signal, and the program cancels its running job,
// undoes what it had begun and ends with a non-zero status. SIGXFSZ is
// ignored, so that a file-size limit fails the write that meets it, and the
// job ends with its result code instead of the process dying.

#include <QObject>

namespace backup {

class Interruption : public QObject {
    Q_OBJECT

public:
    // Installs the handlers once per process; the object lives as long as
    // the process.
    static Interruption* install();
    static Interruption* instance();

    // The signal that asked to stop and has not been taken yet, else 0. Safe
    // to call at any time; the long steps of a run look at it.
    static int pending();
    // Takes the pending signal (0 when none).
    static int take();

signals:
    // Emitted on the user-interface thread after a signal arrived.
    void stopRequested(int signalNumber);

private:
    Interruption();
    void drain();
};

// The exit status after a stop by `signalNumber`.
inline int stoppedStatus(int signalNumber)
{
    return 128 + signalNumber;
}

}  // namespace backup
