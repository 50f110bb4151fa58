/*
 * Turns SIGINT and SIGTERM into readable events: the constructor blocks them and opens a
 * non-blocking signalfd, Take() reads one pending signal, and the destructor closes the descriptor
 * and unblocks them.
 */
#include "signal_pipe.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <stdexcept>

namespace {

sigset_t Interrupts() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

SignalPipe::SignalPipe() {
    const sigset_t set = Interrupts();
    // Without blocking, the default action would end the process before the descriptor saw the
    // signal.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        throw std::runtime_error("cannot block signals");
    fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open a signalfd");
}

SignalPipe::~SignalPipe() {
    close(fd_);
    const sigset_t set = Interrupts();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int SignalPipe::Take() {
    signalfd_siginfo info{};
    // On an empty queue the non-blocking read fails rather than waits, giving 0.
    if (read(fd_, &info, sizeof info) != sizeof info) return 0;
    const sigset_t set = Interrupts();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return static_cast<int>(info.ssi_signo);
}
