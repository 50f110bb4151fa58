#include "iax_modem_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace IaxCallsTest {

IaxModemPeer::IaxModemPeer(const std::string& name, std::uint16_t port) : port_(port) {
    const std::string directory = TestDirectory(name);
    // The modem keeps its device name in a short field: a path in the test's
    // directory is too long for it.
    const std::string device = "/tmp/ttyIAX" + std::to_string(port);
    {
        std::ofstream config(directory + "/modem.conf");
        // No registration (refresh 0): the engine reaches the modem at its
        // port, the modem reaches the engine at the server's default port.
        config << "device " << device << "\nowner root:root\nmode 600\nport " << port
               << "\nrefresh 0\nserver 127.0.0.1\npeername modem\nsecret\ncidname Modem\n"
                  "cidnumber 555\ncodec ulaw\n";
    }
    // iaxmodem reads its configuration only from /etc/iaxmodem/NAME; a name
    // that climbs out of there reaches the test's own file.
    process_ = std::make_unique<PeerProcess>(
        std::vector<std::string>{"iaxmodem", "../.." + directory + "/modem.conf"},
        directory + "/iaxmodem.log");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (terminal_ < 0 && std::chrono::steady_clock::now() < end && process_->Running()) {
        if (std::filesystem::exists(device) && UdpPortInUse(port)) {
            terminal_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        }
        if (terminal_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (terminal_ < 0) throw std::runtime_error("iaxmodem did not come up: see " + LogPath());
    termios raw{};
    ::tcgetattr(terminal_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(terminal_, TCSANOW, &raw);
}

IaxModemPeer::~IaxModemPeer() {
    if (terminal_ >= 0) ::close(terminal_);
    process_->Stop();
    std::filesystem::remove("/tmp/ttyIAX" + std::to_string(port_));
}

void IaxModemPeer::Send(const std::string& command) {
    const std::string line = command + "\r";
    if (::write(terminal_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        throw std::runtime_error("iaxmodem: cannot write to its terminal");
    }
}

void IaxModemPeer::Read(std::chrono::milliseconds wait) {
    pollfd entry{terminal_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(wait.count())) <= 0) return;
    char buffer[512];
    const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
    if (got > 0) answers_.append(buffer, static_cast<std::size_t>(got));
}

bool IaxModemPeer::WaitForAnswer(const std::string& text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::size_t found = answers_.find(text, consumed_);
        if (found != std::string::npos) {
            consumed_ = found + text.size();
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        Read(std::chrono::milliseconds(20));
    }
}

}  // namespace IaxCallsTest
