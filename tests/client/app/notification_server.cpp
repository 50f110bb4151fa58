#include "notification_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

}  // namespace

NotificationServer::NotificationServer(const std::string& name, const std::string& busAddress)
    : directory_(TestDirectory(name)), busAddress_(busAddress) {
    display_ = std::make_unique<XvfbDisplay>("800x600x24");
    const std::string menu = directory_ + "/menu";
    WriteText(menu, "#!/bin/sh\ntee -a '" + directory_ + "/menu.log' | grep -F -m1 -e \"$(cat '" +
                        directory_ + "/choice')\"\n");
    ::chmod(menu.c_str(), 0755);
    WriteText(directory_ + "/dunstrc", "[global]\ndmenu = " + menu + "\n");
    dunst_ = std::make_unique<PeerProcess>(
        std::vector<std::string>{"env", "DISPLAY=" + display_->name(),
                                 "DBUS_SESSION_BUS_ADDRESS=" + busAddress_, "dunst", "-config",
                                 directory_ + "/dunstrc"},
        directory_ + "/dunst.log");
    if (!WaitUntil([&] { return Displayed() == 0; }, 10s))
        throw std::runtime_error("dunst did not come up; see " + directory_ + "/dunst.log");
}

NotificationServer::~NotificationServer() {
    dunst_->Stop();
}

bool NotificationServer::Control(const std::vector<std::string>& arguments, std::string* output) {
    const std::string log = directory_ + "/dunstctl-" + std::to_string(++controls_) + ".log";
    std::vector<std::string> argv{"env", "DBUS_SESSION_BUS_ADDRESS=" + busAddress_, "dunstctl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    PeerProcess control(argv, log);
    const std::optional<int> status = control.Wait(5s);
    if (output != nullptr) *output = ReadFile(log);
    return status == 0;
}

bool NotificationServer::Choose(const std::string& text) {
    WriteText(directory_ + "/choice", text);
    return Control({"context"}, nullptr);
}

int NotificationServer::Displayed() {
    std::string output;
    if (!Control({"count", "displayed"}, &output) || output.empty() || !isdigit(output[0]))
        return -1;
    return std::stoi(output);
}
