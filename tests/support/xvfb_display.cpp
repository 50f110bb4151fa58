#include "xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace {

// The display number Xvfb writes to its -displayfd once it listens; empty on timeout or
// when the server exits first.
std::string ReadDisplayNumber(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string number;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return {};
        char byte = 0;
        if (::read(fd, &byte, 1) != 1) return {};
        if (byte == '\n') return number;
        number += byte;
    }
}

}  // namespace

XvfbDisplay::XvfbDisplay(const std::string& screen) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    static std::atomic<int> started{0};
    const std::string log =
        TestDirectory("xvfb-" + std::to_string(::getpid()) + "-" + std::to_string(++started)) +
        "/xvfb.log";
    try {
        process_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipe[1]), "-screen", "0",
                                     screen, "-nolisten", "tcp"},
            log, pipe[1]);
    } catch (...) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        throw;
    }
    ::close(pipe[1]);
    const std::string number = ReadDisplayNumber(pipe[0], std::chrono::seconds(10));
    ::close(pipe[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not come up: " + ReadFile(log));
    name_ = ":" + number;
}

void XvfbDisplay::UseForQt() const {
    setenv("DISPLAY", name_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}
