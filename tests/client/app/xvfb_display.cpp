#include "xvfb_display.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

XvfbDisplay::XvfbDisplay() {
    using namespace std::chrono_literals;
    for (int attempt = 0; attempt < 20 && !process_; ++attempt) {
        const int number = 200 + (getpid() + attempt * 37) % 700;
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (std::filesystem::exists(socket)) continue;
        name_ = ":" + std::to_string(number);
        process_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{"Xvfb", name_, "-screen", "0", "1024x768x24", "-nolisten",
                                     "tcp"},
            TestDirectory("xvfb" + std::to_string(number)) + "/xvfb.log");
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
            if (!process_->Running()) break;
            std::this_thread::sleep_for(50ms);
        }
        if (!std::filesystem::exists(socket)) process_.reset();
    }
    if (!process_) throw std::runtime_error("Xvfb did not start");
}

void XvfbDisplay::UseForQt() const {
    setenv("DISPLAY", name_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}
