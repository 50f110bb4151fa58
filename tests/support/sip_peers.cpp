#include "sip_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "sip_wire.h"

namespace {

const std::string kPeers = std::string(RINGOVA_SOURCE_DIR) + "/scripts/peers";

}  // namespace

KamailioPeer::KamailioPeer(const std::string& name, int maxExpires) {
    const std::string directory = TestDirectory(name + "-kamailio");
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = FreeUdpPort();
        process_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{"kamailio", "-DD", "-E", "-f",
                                     kPeers + "/kamailio-registrar.cfg", "-l",
                                     "udp:127.0.0.1:" + std::to_string(port_), "-A",
                                     "MAX_EXPIRES=" + std::to_string(maxExpires), "-Y", directory,
                                     "-w", directory, "-m", "16", "-M", "4"},
            directory + "/kamailio.log");
        for (int probe = 0; probe < 100 && process_->Running(); ++probe) {
            if (AnswersOptions(port_, std::chrono::milliseconds(100))) return;
        }
        process_->Stop();
    }
    throw std::runtime_error("kamailio did not start, see " + directory + "/kamailio.log");
}

SippPeer::SippPeer(const std::string& name, const std::string& scenario, std::uint16_t remotePort,
                   const std::string& service, int calls, const std::vector<std::string>& options) {
    const std::string directory = TestDirectory(name + "-sipp");
    port_ = FreeUdpPort();
    messagesPath_ = directory + "/messages.log";
    std::vector<std::string> argv{"sipp",
                                  "-sf",
                                  kPeers + "/sipp/" + scenario,
                                  "-i",
                                  "127.0.0.1",
                                  "-p",
                                  std::to_string(port_),
                                  "-m",
                                  std::to_string(calls),
                                  "-nostdin",
                                  "-trace_msg",
                                  "-message_file",
                                  messagesPath_,
                                  "-timeout",
                                  "60s",
                                  "-timeout_error"};
    argv.insert(argv.end(), options.begin(), options.end());
    if (remotePort != 0) {
        argv.insert(argv.end(), {"-s", service, "127.0.0.1:" + std::to_string(remotePort)});
    }
    process_ = std::make_unique<PeerProcess>(argv, directory + "/sipp.log");
    // A UAS answers nothing before its scenario's first message, so
    // readiness is its socket being bound.
    for (int i = 0; i < 200 && remotePort == 0; ++i) {
        if (UdpPortInUse(port_)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

SilentPeer::SilentPeer() : socket_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

SilentPeer::~SilentPeer() {
    ::close(socket_);
}
