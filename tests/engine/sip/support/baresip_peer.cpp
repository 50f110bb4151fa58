#include "baresip_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "sip_wire.h"

namespace {

using namespace std::chrono_literals;

const std::string kTemplates = std::string(RINGOVA_SOURCE_DIR) + "/scripts/peers/baresip";

class Socket {
  public:
    explicit Socket(int type) : fd_(::socket(AF_INET, type, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

bool TcpPortFree(std::uint16_t port) {
    Socket s(SOCK_STREAM);
    const sockaddr_in address = LoopbackAddress(port);
    return ::bind(s.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

std::uint16_t FreeTcpPort() {
    Socket s(SOCK_STREAM);
    sockaddr_in address = LoopbackAddress(0);
    ::bind(s.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A SIP port whose UDP and TCP sockets are free, and TCP port + 1 too: baresip
// 1.0.0 always listens there as well and gives up when it cannot.
std::uint16_t FreeSipPort() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::uint16_t port = FreeUdpPort();
        if (port < 65535 && TcpPortFree(port) && TcpPortFree(port + 1)) return port;
    }
    throw std::runtime_error("no free SIP port for baresip on 127.0.0.1");
}

std::string Fill(std::string text, const std::string& name, const std::string& value) {
    const std::string key = "@" + name + "@";
    for (auto at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
    }
    return text;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

bool Connect(const Socket& s, std::uint16_t port) {
    const sockaddr_in address = LoopbackAddress(port);
    return ::connect(s.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

BaresipPeer::BaresipPeer(const std::string& name, int toneHz, const std::string& user)
    : directory_(TestDirectory(name + "-baresip")), user_(user) {
    const std::string config = ReadFile(kTemplates + "/config.in");
    const std::string accounts = ReadFile(kTemplates + "/accounts.in");
    if (config.empty() || accounts.empty())
        throw std::runtime_error("no templates in " + kTemplates);
    const std::string recordings = directory_ + "/received";
    std::filesystem::create_directories(recordings);
    // Ports are picked before baresip binds them: another test may take one
    // in between, and baresip then exits; a new set of ports usually works.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = FreeSipPort();
        controlPort_ = FreeTcpPort();
        std::string filled = Fill(config, "SIP_PORT", std::to_string(port_));
        filled = Fill(filled, "CTRL_PORT", std::to_string(controlPort_));
        filled = Fill(filled, "TONE", std::to_string(toneHz));
        WriteFile(directory_ + "/config", Fill(filled, "RECORD_DIR", recordings));
        WriteFile(directory_ + "/accounts",
                  Fill(Fill(accounts, "SIP_PORT", std::to_string(port_)), "USER", user_));
        process_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{"baresip", "-s", "-f", directory_},
            directory_ + "/baresip.log");
        // Ready once both sockets answer; an OPTIONS without a user part gets
        // a 404, which shows the SIP side as well as a 200.
        for (int probe = 0; probe < 100 && process_->Running(); ++probe) {
            Socket control(SOCK_STREAM);
            if (Connect(control, controlPort_) && !OptionsReply(port_, 100ms).empty()) return;
            std::this_thread::sleep_for(50ms);
        }
        process_->Stop();
    }
    throw std::runtime_error("baresip did not start, see " + directory_ + "/baresip.log");
}

std::string BaresipPeer::uri() const {
    return "sip:" + user_ + "@127.0.0.1:" + std::to_string(port_);
}

bool BaresipPeer::Dial(const std::string& uri) {
    return Command("dial", uri);
}

bool BaresipPeer::Hangup() {
    return Command("hangup", "");
}

bool BaresipPeer::Command(const std::string& command, const std::string& params) {
    Socket control(SOCK_STREAM);
    if (!Connect(control, controlPort_)) return false;
    const std::string json = "{\"command\":" + JsonString(command) +
                             ",\"params\":" + JsonString(params) + ",\"token\":\"ringova\"}";
    const std::string netstring = std::to_string(json.size()) + ":" + json + ",";
    if (::send(control.fd(), netstring.data(), netstring.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(netstring.size())) {
        return false;
    }
    // baresip pushes call events on the same connection; the answer to the
    // command is the netstring marked as a response.
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto at = received.find("\"response\":true");
        if (at != std::string::npos) {
            const auto end = received.find("},", at);
            if (end != std::string::npos) {
                return received.substr(at, end - at).find("\"ok\":true") != std::string::npos;
            }
        }
        pollfd readable{control.fd(), POLLIN, 0};
        if (::poll(&readable, 1, 100) <= 0) continue;
        char buffer[2048];
        const ssize_t n = ::recv(control.fd(), buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
}

bool BaresipPeer::Register(std::uint16_t registrarPort, const std::string& password,
                           std::chrono::milliseconds timeout) {
    const std::string aor = "<sip:" + user_ + "@127.0.0.1:" + std::to_string(registrarPort) +
                            ">;auth_pass=" + password +
                            ";regint=60;pubint=0;mwi=no;answermode=auto;audio_codecs=PCMU,PCMA";
    if (!Command("uanew", aor)) return false;
    // baresip traces its SIP traffic into the log: the registrar's 200 to a REGISTER.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string log = ReadFile(process_->logPath());
        for (auto at = log.find("SIP/2.0 200 OK"); at != std::string::npos;
             at = log.find("SIP/2.0 200 OK", at + 1)) {
            // The CSeq line follows within the response's first few headers.
            if (log.substr(at, 600).find(" REGISTER") != std::string::npos) return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

std::string BaresipPeer::ReceivedAudioPath() const {
    // sndfile names its files dump-YYYY-MM-DD-hh-mm-ss-{enc,dec}.wav, so the
    // latest call's recording sorts last.
    std::string latest;
    for (const auto& entry : std::filesystem::directory_iterator(directory_ + "/received")) {
        const std::string path = entry.path().string();
        if (path.ends_with("-dec.wav")) latest = std::max(latest, path);
    }
    return latest;
}
