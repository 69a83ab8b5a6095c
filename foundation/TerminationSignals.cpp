/*
 * Carries a signal number from the handler through a process-wide pipe to readPipe(), which emits
 * it from the event loop. The pipe stays open after destruction, so a later instance reuses it.
 */
#include "foundation/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Self-pipe: the handler only writes one byte, everything else happens in the event loop.
int pipeFds[2] = {-1, -1};

void onSignal(int signalNumber)
{
    // Only async-signal-safe calls such as write() may run here; Qt calls or allocation could
    // deadlock.
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const ssize_t ignored = ::write(pipeFds[1], &byte, 1);
    (void)ignored;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    // Non-blocking mode keeps the handler from hanging on a full pipe and lets readPipe() stop at
    // an empty one.
    if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
    m_notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
}

void TerminationSignals::readPipe()
{
    unsigned char byte = 0;
    // Drains every queued byte, so several signals before one wake-up are each emitted.
    while (::read(pipeFds[0], &byte, 1) == 1)
        emit terminationRequested(byte);
}
