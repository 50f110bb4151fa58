#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "peer_process.h"
#include "qt_test_app.h"

// A private Xvfb display for the whole test program: the widgets run on a real X server
// (window manager aside) instead of Qt's offscreen platform. Register it before the first
// test runs; the application is then created on it.
class XvfbDisplay : public ::testing::Environment {
  public:
    void SetUp() override {
        // Each test program has its own display number, so programs may run side by side.
        const int number = 100 + static_cast<int>(getpid() % 400);
        const std::string display = ":" + std::to_string(number);
        server_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten",
                                     "tcp"},
            TestDirectory("xvfb") + "/xvfb.log");
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        struct stat info {};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (stat(socket.c_str(), &info) != 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "Xvfb did not come up";
            ASSERT_TRUE(server_->Running()) << ReadFile(server_->logPath());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        setenv("DISPLAY", display.c_str(), 1);
        TestPlatform() = "xcb";
    }
    void TearDown() override {
        // The application, never destroyed, keeps its X connection to the end: the server
        // must outlive it, and dies with the program (its parent-death signal).
        static_cast<void>(server_.release());
    }

  private:
    std::unique_ptr<PeerProcess> server_;
};
