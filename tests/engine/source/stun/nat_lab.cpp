#include "nat_lab.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "stun_message.h"
#include "stun_socket.h"

namespace {

using namespace std::chrono_literals;

const std::string kLab = std::string(RINGOVA_SOURCE_DIR) + "/scripts/peers/stun-nat-lab";
constexpr int kNotHere = 77;

int RunLab(const std::string& arguments) {
    const int status = std::system((kLab + " " + arguments + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string UniqueName() {
    static int counter = 0;
    return "rs" + std::to_string(getpid()) + "x" + std::to_string(counter++);
}

// Switches the calling thread into a named network namespace; answers a
// descriptor of the namespace it left.
int EnterNamespace(const std::string& name) {
    const int home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = home >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) {
        close(target);
    }
    if (!entered) {
        if (home >= 0) {
            close(home);
        }
        throw std::runtime_error("cannot enter network namespace " + name);
    }
    return home;
}

void LeaveNamespace(int home) {
    setns(home, CLONE_NEWNET);
    close(home);
}

// stund answers once it has bound its sockets; asked from the router, which
// reaches it whatever the behaviour drops.
bool StundAnswers(const std::string& routerNamespace) {
    const int home = EnterNamespace(routerNamespace);
    auto socket = StunSocket::Open(0, 0);
    LeaveNamespace(home);
    if (!socket) {
        return false;
    }
    const StunMessage::TransactionId id = StunMessage::NewTransactionId();
    const auto request = StunMessage::EncodeBindingRequest(id, false, false);
    const StunEndpoint server{NatLab::kServerAddress, NatLab::kServerPort};
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        socket->send(server, request);
        std::this_thread::sleep_for(50ms);
        std::array<std::uint8_t, 2048> buffer;
        StunEndpoint from;
        if (const auto size = socket->receive(buffer, from); size && *size <= buffer.size()) {
            const auto response = StunMessage::ParseBindingResponse(std::span(buffer).first(*size));
            if (response && response->id == id) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> NatLab::Unavailable() {
    const std::string probe = UniqueName();
    switch (RunLab("up " + probe + " open")) {
        case 0:
            RunLab("down " + probe);
            return std::nullopt;
        case kNotHere:
            return "this machine does not allow network namespaces or nftables here";
        default:
            RunLab("down " + probe);
            return "the NAT laboratory could not be built (see scripts/peers/stun-nat-lab)";
    }
}

NatLab::NatLab(const std::string& behaviour, int udpTimeoutSeconds) : name_(UniqueName()) {
    const std::string timeout =
        udpTimeoutSeconds > 0 ? " " + std::to_string(udpTimeoutSeconds) : std::string();
    if (RunLab("up " + name_ + " " + behaviour + timeout) != 0) {
        throw std::runtime_error("cannot build the NAT laboratory for " + behaviour);
    }
    try {
        stund_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{"ip", "netns", "exec", serverNamespace(), "stund", "-h",
                                     "203.0.113.1", "-a", "203.0.113.2", "-p", "3478", "-o",
                                     "3479"},
            TestDirectory("stund-" + name_) + "/stund.log");
        if (!StundAnswers(name_ + "-n")) {
            throw std::runtime_error("stund does not answer");
        }
    } catch (...) {
        stund_.reset();
        RunLab("down " + name_);
        throw;
    }
}

NatLab::~NatLab() {
    stund_.reset();
    RunLab("down " + name_);
}

NatLab::Inside::Inside(const std::string& networkNamespace)
    : home_(EnterNamespace(networkNamespace)) {}

NatLab::Inside::~Inside() {
    LeaveNamespace(home_);
}
