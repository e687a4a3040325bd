/*
 * Hands termination signals over to the Qt event loop through a socket pair. The handler only
 * writes one byte to one end, and a notifier on the other end wakes the loop, where endProgram
 * reads the byte, sets the flag, emits arrived() and requests the program end outside signal
 * context.
 */
#include "player/TerminationSignals.h"

#include "archive/ProgramEnd.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end is used from the signal handler, which may only make async-signal-safe calls.
int s_pipe[2] = {-1, -1};
// Holds the earlier dispositions in the same order as kSignals so that the destructor can put them
// back.
struct sigaction s_previous[3];

} // namespace

TerminationSignals::TerminationSignals() {
    // If the socket pair cannot be made, no handler is installed and m_notifier stays null, so the
    // destructor restores nothing.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pipe) != 0) {
        qWarning("WARNING: TerminationSignals: no socket pair; signals end the program at once");
        return;
    }
    m_notifier = new QSocketNotifier(s_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::endProgram);
    struct sigaction action = {};
    action.sa_handler = &TerminationSignals::handle;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) {
        sigaction(kSignals[i], &action, &s_previous[i]);
    }
}

TerminationSignals::~TerminationSignals() {
    if (m_notifier == nullptr) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        sigaction(kSignals[i], &s_previous[i], nullptr);
    }
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

void TerminationSignals::handle(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[0], &byte, 1);
}

void TerminationSignals::endProgram() {
    char byte = 0;
    // Reads the byte back so that the notifier does not fire again for it.
    [[maybe_unused]] const ssize_t read = ::read(s_pipe[1], &byte, 1);
    m_arrived = true;
    emit arrived();
    ProgramEnd::request(0);
}
