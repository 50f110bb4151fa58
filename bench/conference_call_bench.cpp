// CPU time of this process per minute of a conference of the local user and
// four real calls, placed through the engine's exports against four baresip
// peers on 127.0.0.1 (each answering at once with PCMU and sending a tone),
// with a JACK dummy server as the sound card. Measured first with the four
// calls as ordinary calls (all on the device), then with the four joined to
// one running conference: the difference is what the conference costs.
// Needs baresip and jackd.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "jack_dummy_server.h"
#include "process_cpu_time.h"
#include "ringova_engine.h"
#include "support/baresip_peer.h"
#include "support/exports_session.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kSpan = 20s;
constexpr auto kSettle = 2s;

std::vector<int32_t> accepted;

void OnAccept(int32_t call, int32_t, int32_t) {
    accepted.push_back(call);
}

// CPU ms of this process per minute over `span`, events polled meanwhile.
double CpuPerMinute(std::chrono::milliseconds span) {
    ExportsSession::Talk(kSettle);
    const double before = ProcessCpuMs();
    ExportsSession::Talk(span);
    return (ProcessCpuMs() - before) * 60'000.0 / static_cast<double>(span.count());
}

void ConferenceOfFourCalls(benchmark::State& state) {
    RingovaTest::JackDummyServer sound;
    if (!sound.Start("rgcb" + std::to_string(getpid()), 8000, 128)) {
        state.SkipWithError("jackd did not start");
        return;
    }
    InitializeApplicationHandler();
    SetCallAcceptCbk(OnAccept);
    if (ExportsSession::Start("bench") != 0) {
        state.SkipWithError("the engine did not start");
        return;
    }
    std::vector<std::unique_ptr<BaresipPeer>> peers;
    std::vector<int32_t> calls;
    for (int i = 0; i < 4; ++i) {
        peers.push_back(
            std::make_unique<BaresipPeer>("bench-" + std::to_string(i), 300 + 200 * i, "bob"));
        const std::string host = "127.0.0.1:" + std::to_string(peers.back()->port());
        const std::string name = "user" + std::to_string(i);
        const int32_t user =
            AddUser(0, name.c_str(), "secret", host.c_str(), "127.0.0.1", name.c_str(), nullptr);
        AddUserCodec(user, 0);
        int32_t call = -1;
        CallCreate(user, "bob", &call);
        calls.push_back(call);
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (accepted.size() < calls.size() && std::chrono::steady_clock::now() < deadline) {
        ExportsSession::Talk(10ms);
    }
    if (accepted.size() < calls.size()) {
        state.SkipWithError("not every peer answered");
        DestroyCallManager();
        return;
    }
    for (auto _ : state) {
        state.counters["cpu_ms_per_minute_4_calls"] = CpuPerMinute(kSpan);
        const int32_t conference = CreateConference();
        for (const int32_t call : calls) JoinCallToConference(conference, call);
        StartConference(conference);
        state.counters["cpu_ms_per_minute_conference"] = CpuPerMinute(kSpan);
        state.counters["calls_in_conference"] = GetNumberOfCallsInConference(conference);
        DestroyConference(conference);
    }
    state.counters["conference_cost_ms_per_minute"] =
        state.counters["cpu_ms_per_minute_conference"] -
        state.counters["cpu_ms_per_minute_4_calls"];
    for (const int32_t call : calls) CallHangup(call);
    DestroyCallManager();
}
BENCHMARK(ConferenceOfFourCalls)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
