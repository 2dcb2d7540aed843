/*
 * Turns SIGTERM, SIGINT and SIGHUP into stopRequested on the user-interface thread: the handler
 * only records the number and writes a byte to a non-blocking pipe, a socket notifier on its read
 * end calls drain(), which empties the pipe and emits the pending number without taking it.
 */
#include "Interruption.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace backup {

namespace {

std::atomic<int> pendingSignal{0};
int wakePipe[2] = {-1, -1};
Interruption* theInstance = nullptr;

extern "C" void onSignal(int number)
{
    // errno is restored so the handler leaves the interrupted code's error value as it was.
    const int saved = errno;
    pendingSignal.store(number);
    const char byte = char(number);
    [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

Interruption::Interruption()
{
    auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &Interruption::drain);
}

Interruption* Interruption::install()
{
    if (theInstance)
        return theInstance;
    // The pipe exists before the object, whose constructor watches its read end.
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    theInstance = new Interruption;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
    ::signal(SIGXFSZ, SIG_IGN);
    return theInstance;
}

Interruption* Interruption::instance()
{
    return theInstance;
}

int Interruption::pending()
{
    return pendingSignal.load();
}

int Interruption::take()
{
    return pendingSignal.exchange(0);
}

void Interruption::drain()
{
    char bytes[64];
    while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
    if (const int number = pending())
        emit stopRequested(number);
}

}  // namespace backup
