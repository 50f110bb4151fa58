// CPU time of this process per minute of one connected G.711 call through
// the engine's C exports, with a JACK dummy server as the sound card: an
// IAX2 call to a second engine process (iax_engine_peer, answering with its
// own sound server) and, in the same run, a SIP call to a sipp callee that
// streams a tone (scripts/peers/sipp/uas-answer-stream.xml). Only this
// process is measured; the far ends run in their own.
// Needs jackd and sipp.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "exports_engine.h"
#include "process_cpu_time.h"
#include "ringova_engine.h"
#include "sipp_tone_directory.h"
#include "support/peer_process.h"
#include "support/sip_peers.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kHold = 15s;
constexpr auto kClientPoll = 50ms;

// Runs the answered call for kHold and reports this process's CPU per minute.
void MeasureHeldCall(benchmark::State& state, ExportsEngine& engine, std::int32_t call) {
    if (!engine.WaitForAnswer(call, 10s)) throw std::runtime_error("the call was not answered");
    const double before = ProcessCpuMs();
    const auto start = ExportsEngine::Clock::now();
    engine.PollFor(kHold, kClientPoll);
    const double spentMs = ProcessCpuMs() - before;
    const double spanMs =
        std::chrono::duration<double, std::milli>(ExportsEngine::Clock::now() - start).count();
    CallHangup(call);
    engine.PollFor(500ms, kClientPoll);
    state.counters["cpu_ms_per_call_minute"] = spentMs * 60'000.0 / spanMs;
    state.counters["cpu_percent_of_core"] = spentMs / spanMs * 100.0;
}

void BM_IaxCallCpu(benchmark::State& state) {
    for (auto _ : state) {
        try {
            ExportsEngine engine("ricc" + std::to_string(getpid()));
            const std::uint16_t peerPort = FreeUdpPort();
            const std::int32_t user =
                AddUser(RINGOVA_TECH_IAX, "alice", "",
                        ("127.0.0.1:" + std::to_string(peerPort)).c_str(), "", "Alice", "100");
            AddUserCodec(user, 0);
            const std::string directory = TestDirectory("bench-iax-call-cpu");
            // The peer's engine binds its own port; ours is the default one raised.
            PeerProcess peer({IAX_ENGINE_PEER, "ricp" + std::to_string(getpid()),
                              std::to_string(peerPort), "127.0.0.1:4569", "", "answer", "wait"},
                             directory + "/peer.log");
            for (int i = 0; i < 300 && ReadFile(peer.logPath()).find("ready") == std::string::npos;
                 ++i) {
                std::this_thread::sleep_for(50ms);
            }
            std::int32_t call = -1;
            if (CallCreate(user, "bob", &call) != 0) throw std::runtime_error("CallCreate failed");
            MeasureHeldCall(state, engine, call);
            state.SetLabel("IAX2 u-law to a second engine");
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

void BM_SipCallCpu(benchmark::State& state) {
    for (auto _ : state) {
        try {
            EnterWorkDirectory("bench-sip-call-cpu");
            ExportsEngine engine("rscc" + std::to_string(getpid()));
            SippPeer callee("bench-sip-call-cpu", "uas-answer-stream.xml", 0, "", 1,
                            {"-mp", std::to_string(FreeUdpPort())});
            const std::int32_t user = engine.AddCaller(callee.port());
            std::int32_t call = -1;
            if (CallCreate(user, "bob", &call) != 0) throw std::runtime_error("CallCreate failed");
            MeasureHeldCall(state, engine, call);
            callee.Wait(10s);
            state.SetLabel("SIP PCMU to sipp");
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

BENCHMARK(BM_IaxCallCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SipCallCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
