#include "exports_engine.h"

#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "ringova_engine.h"
#include "support/peer_process.h"

namespace {

// Written by the callbacks, which run inside PollEvents on the engine's
// owning thread, and read there.
std::map<std::int32_t, ExportsEngine::Clock::time_point> answered;
std::set<std::int32_t> ended;

void OnAccept(std::int32_t call, std::int32_t, std::int32_t) {
    answered.emplace(call, ExportsEngine::Clock::now());
}
void OnEnded(std::int32_t call, std::int32_t) {
    ended.insert(call);
}

}  // namespace

ExportsEngine::ExportsEngine(const std::string& jackName) {
    if (!jackName.empty() && !sound_.Start(jackName, 8000, 128)) {
        throw std::runtime_error("the JACK dummy server did not start");
    }
    // Loopback only: the engine would otherwise take any interface.
    ::setenv("RINGOVA_SIP_ADDRESS", "127.0.0.1", 1);
    InitializeApplicationHandler();
    SetCallAcceptCbk(OnAccept);
    SetCallHangupCbk(OnEnded);
    SetCallFailureCbk(OnEnded);
    SetCallRejectCbk(OnEnded);
    if (InitCallManager(GetCurrentApplicationHandler(), FreeUdpPort(), 0) != 0) {
        throw std::runtime_error("InitCallManager failed, see logfile.txt");
    }
    // The client's default RTP identity.
    SetRTPSessionName("Ringova session");
    SetRTPUsername("Ringova_user");
    SetRTPOriginAddress(0x7f000001);
    SetRTPConnectionAddress(0x7f000001);
}

ExportsEngine::~ExportsEngine() {
    DestroyCallManager();
    answered.clear();
    ended.clear();
}

std::int32_t ExportsEngine::AddCaller(std::uint16_t calleePort) {
    const std::string proxy = "127.0.0.1:" + std::to_string(calleePort);
    const std::int32_t user = AddUser(RINGOVA_TECH_SIP, "alice", "alice-secret", proxy.c_str(),
                                      "ringova.test", "Alice", nullptr);
    if (user < 0) throw std::runtime_error("AddUser failed");
    AddUserCodec(user, 0);   // PCMU
    AddUserCodec(user, 29);  // telephone-event
    return user;
}

std::optional<ExportsEngine::Clock::time_point> ExportsEngine::WaitForAnswer(
    std::int32_t call, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        PollEvents();
        if (const auto it = answered.find(call); it != answered.end()) return it->second;
        if (ended.count(call) != 0) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

void ExportsEngine::PollFor(std::chrono::milliseconds span, std::chrono::milliseconds period) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
        PollEvents();
        std::this_thread::sleep_for(period);
    }
}
