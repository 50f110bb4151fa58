#pragma once

// SIGINT and SIGTERM as readable events on a descriptor (signalfd), so that
// the main loop, not a signal handler, decides what an interrupt means.
// Construct before any thread starts: the signals are blocked in the calling
// thread and every thread it creates afterwards.
class SignalPipe {
  public:
    SignalPipe();
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    int fd() const { return fd_; }
    // The number of the signal waiting on fd(), or 0 when none is. Once one
    // was taken the signals are unblocked again, so that a second Ctrl-C
    // ends the process at once, even while the engine is shutting down.
    int Take();

  private:
    int fd_ = -1;
};
