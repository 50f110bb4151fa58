// Figures of a SIP call placed through the engine's C exports, as the client
// places it, against a sipp callee on 127.0.0.1
// (scripts/peers/sipp/uas-answer-stream.xml: answers at once with PCMU and
// streams a tone to the caller until the BYE):
//  - set-up time of 20 calls, INVITE to 200 OK, read from a capture on lo
//    (the frame times of the first INVITE and of its 200), and as the client
//    sees it: CallCreate export to CallAccept callback, polled every 1 ms;
//  - CPU time of this process per minute of one connected call, the sound
//    device path included (a JACK dummy server is the sound card), next to
//    the idle engine's over the same kind of span, with the RTP packets the
//    capture saw each way, which tell whether media flowed.
// Needs root for the capture, and sipp, dumpcap, tshark, jackd and sox.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "exports_engine.h"
#include "loopback_capture.h"
#include "process_cpu_time.h"
#include "ringova_engine.h"
#include "sipp_tone_directory.h"
#include "support/peer_process.h"
#include "support/sip_peers.h"

namespace {

using namespace std::chrono_literals;

constexpr int kSetupCalls = 20;
constexpr auto kHold = 20s;
constexpr auto kIdle = 10s;
// The engine's start-up work (opening the device streams) is no part of its
// idle cost.
constexpr auto kSettle = 2s;
// The client drains the engine's events on a 50 ms timer.
constexpr auto kClientPoll = 50ms;

void Spread(benchmark::State& state, const std::string& name, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    state.counters[name + "_min"] = values.front();
    state.counters[name + "_median"] =
        n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    state.counters[name + "_max"] = values.back();
}

double Ms(ExportsEngine::Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// INVITE to 200 OK per call, from the first INVITE of each Call-ID to the
// first 200 answering it (retransmissions do not count twice).
std::vector<double> WireSetupMs(LoopbackCapture& wire, std::uint16_t sipPort) {
    std::map<std::string, double> invite;
    std::map<std::string, double> ok;
    for (const auto& row : wire.Rows(
             "sip.CSeq.method == \"INVITE\"",
             {"frame.time_relative", "sip.Call-ID", "sip.Method", "sip.Status-Code"}, sipPort)) {
        const double seconds = std::stod(row[0]);
        if (row[2] == "INVITE") invite.emplace(row[1], seconds);
        if (row[3] == "200") ok.emplace(row[1], seconds);
    }
    std::vector<double> ms;
    for (const auto& [callId, sent] : invite) {
        if (const auto it = ok.find(callId); it != ok.end())
            ms.push_back((it->second - sent) * 1e3);
    }
    return ms;
}

void BM_CallSetup(benchmark::State& state) {
    for (auto _ : state) {
        try {
            const std::string directory = EnterWorkDirectory("bench-call-setup");
            ExportsEngine engine("rgcs" + std::to_string(getpid()));
            SippPeer callee("bench-call-setup", "uas-answer-stream.xml", 0, "", kSetupCalls,
                            {"-mp", std::to_string(FreeUdpPort())});
            LoopbackCapture wire(directory, {callee.port()});
            const std::int32_t user = engine.AddCaller(callee.port());
            std::vector<double> apiMs;
            for (int i = 0; i < kSetupCalls; ++i) {
                std::int32_t call = -1;
                const auto placed = ExportsEngine::Clock::now();
                if (CallCreate(user, "bob", &call) != 0)
                    throw std::runtime_error("CallCreate failed");
                const auto answered = engine.WaitForAnswer(call, 5s);
                if (!answered)
                    throw std::runtime_error("a call was not answered: " + callee.Messages());
                apiMs.push_back(Ms(*answered - placed));
                CallHangup(call);
                // Lets the BYE and its 200 pass before the next INVITE.
                engine.PollFor(200ms, 1ms);
            }
            if (callee.Wait(30s) != 0)
                throw std::runtime_error("sipp failed: " + callee.Messages());
            const auto wireMs = WireSetupMs(wire, callee.port());
            if (wireMs.size() != static_cast<std::size_t>(kSetupCalls)) {
                throw std::runtime_error("the capture holds " + std::to_string(wireMs.size()) +
                                         " INVITE/200 pairs, see " + directory);
            }
            Spread(state, "wire_ms", wireMs);
            Spread(state, "api_ms", apiMs);
            state.counters["calls"] = kSetupCalls;
            state.SetLabel(
                "wire: INVITE to 200 OK frame times on lo; api: CallCreate to CallAccept");
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

void BM_ConnectedCallCpu(benchmark::State& state) {
    for (auto _ : state) {
        try {
            const std::string directory = EnterWorkDirectory("bench-call-cpu");
            ExportsEngine engine("rgcc" + std::to_string(getpid()));
            const std::uint16_t mediaPort = FreeUdpPort();
            SippPeer callee("bench-call-cpu", "uas-answer-stream.xml", 0, "", 1,
                            {"-mp", std::to_string(mediaPort)});
            const std::int32_t user = engine.AddCaller(callee.port());
            engine.PollFor(kSettle, kClientPoll);

            const double idleBefore = ProcessCpuMs();
            const auto idleStart = ExportsEngine::Clock::now();
            engine.PollFor(kIdle, kClientPoll);
            const double idleMs = ProcessCpuMs() - idleBefore;
            const double idleSpanMs = Ms(ExportsEngine::Clock::now() - idleStart);

            LoopbackCapture wire(directory, {callee.port(), mediaPort});
            std::int32_t call = -1;
            if (CallCreate(user, "bob", &call) != 0) throw std::runtime_error("CallCreate failed");
            if (!engine.WaitForAnswer(call, 5s)) {
                throw std::runtime_error("the call was not answered: " + callee.Messages());
            }
            const double callBefore = ProcessCpuMs();
            const auto callStart = ExportsEngine::Clock::now();
            engine.PollFor(kHold, kClientPoll);
            const double callMs = ProcessCpuMs() - callBefore;
            const double callSpanMs = Ms(ExportsEngine::Clock::now() - callStart);
            // The packet counts cover the set-up and the held span, no more.
            wire.Stop();
            CallHangup(call);
            engine.PollFor(500ms, kClientPoll);
            if (callee.Wait(10s) != 0)
                throw std::runtime_error("sipp failed: " + callee.Messages());

            double toEngine = 0;
            double fromEngine = 0;
            for (const auto& row : wire.Rows("udp.port == " + std::to_string(mediaPort),
                                             {"udp.srcport"}, callee.port())) {
                (row[0] == std::to_string(mediaPort) ? toEngine : fromEngine) += 1;
            }
            const double perMinute = 60'000.0 / callSpanMs;
            state.counters["cpu_ms_per_call_minute"] = callMs * perMinute;
            state.counters["cpu_percent_of_core"] = callMs / callSpanMs * 100.0;
            state.counters["idle_cpu_ms_per_minute"] = idleMs * 60'000.0 / idleSpanMs;
            state.counters["rtp_to_engine_per_s"] = toEngine * 1000.0 / callSpanMs;
            state.counters["rtp_from_engine_per_s"] = fromEngine * 1000.0 / callSpanMs;
            state.SetLabel(fromEngine == 0 ? "signalling only: the engine sent no RTP"
                                           : "media: the engine sent RTP");
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

BENCHMARK(BM_CallSetup)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConnectedCallCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
