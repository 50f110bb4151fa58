#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A real peer program started by a test: kamailio, sipp. It runs as our
// child, its output goes to a log file, and it is stopped by its PID. It is
// killed when the thread that started it ends (a test's main thread, so also
// when the test dies before it could stop the peer).
class PeerProcess {
  public:
    // Throws std::runtime_error when the program cannot be started. `inheritedFd`, when
    // given, stays open in the program (for servers that report readiness on a descriptor).
    PeerProcess(const std::vector<std::string>& argv, const std::string& logPath,
                int inheritedFd = -1);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The exit code once the program ended within `timeout`; nothing if it
    // still runs (or ended by a signal).
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    bool Running();
    // SIGTERM, then SIGKILL if it lingers.
    void Stop();
    // SIGKILL at once, as a crash would end it, and reaps it.
    void Kill();

    const std::string& logPath() const { return logPath_; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string logPath_;
};

// Waits up to `timeout` for the child `pid` to end and reaps it: its exit
// code, or nothing while it runs or when a signal ended it. `reaped` and
// `status` carry what an earlier call learnt.
std::optional<int> WaitForChild(pid_t pid, bool& reaped, int& status,
                                std::chrono::milliseconds timeout);

// A UDP port on 127.0.0.1 that nobody held a moment ago (the kernel's pick).
std::uint16_t FreeUdpPort();

// True when a UDP socket holds 127.0.0.1:port (or the wildcard address).
bool UdpPortInUse(std::uint16_t port);

// An even port below 60000 whose RTP/RTCP pair and the next pair are free
// now: a base for an engine's RTP port pool of the test's own.
std::uint16_t FreeRtpBase();

// A fresh directory under the build tree for one test's files.
std::string TestDirectory(const std::string& name);

std::string ReadFile(const std::string& path);
