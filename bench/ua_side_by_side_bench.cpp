// The engine and baresip side by side on the same work, one after the other
// in one run: each UA is its own process with its own JACK dummy server at
// 8 kHz as its sound card (baresip through its jack module), started by the
// benchmark and dialling at once a sipp callee on 127.0.0.1 that answers with
// PCMU, echoes the RTP (scripts/peers/sipp/uas-echo-hangup.xml) and hangs up
// after 30 s. Per UA, read from /proc and from a capture on lo:
//  - CPU-seconds per minute of the call, and wake-ups per second in it
//    (voluntary context switches of all its threads: each is a sleep that
//    ended; both counted over the threads alive at both ends of the span),
//  - peak RSS, set-up time (INVITE to 200 OK on the wire) and the time from
//    the process's start to its first INVITE on the wire,
//  - CPU-seconds per minute once the call has ended (idle),
// and the engine's figure over baresip's for each.
// Needs root for the capture, and sipp, dumpcap, tshark, jackd and baresip.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "jack_dummy_server.h"
#include "loopback_capture.h"
#include "support/peer_process.h"
#include "support/sip_peers.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kCall = 30s;
// In-call samples are taken from kInCall after the start for kCallSpan, well
// inside the call whatever the set-up costs.
constexpr auto kInCall = 3s;
constexpr auto kCallSpan = 24s;
constexpr auto kSettle = 2s;
constexpr auto kIdleSpan = 30s;

struct Sample {
    double cpuSeconds = 0;
    double switches = 0;
};

// CPU time (nanoseconds from schedstat, where the clock ticks of stat are
// too coarse for these spans) and voluntary context switches of the live
// threads.
Sample Take(pid_t pid) {
    Sample sample;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    if (!std::filesystem::exists(tasks)) throw std::runtime_error("the UA is gone");
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        double onCpuNs = 0;
        std::ifstream(task.path() / "schedstat") >> onCpuNs;
        sample.cpuSeconds += onCpuNs / 1e9;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                sample.switches += std::stod(line.substr(line.find(':') + 1));
            }
        }
    }
    return sample;
}

double PeakRssMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

struct Figures {
    double cpuPerCallMinute = 0;
    double wakeupsPerSecond = 0;
    double peakRssMb = 0;
    double setupMs = 0;
    double startToInviteMs = 0;
    double idleCpuPerMinute = 0;
};

double EpochSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Runs one UA against its own callee and sound server. makeArgv gets the
// callee's SIP port and the UA's directory and answers the command line.
template <typename MakeArgv>
Figures Measure(const std::string& name, MakeArgv makeArgv) {
    const std::string directory = TestDirectory("bench-side-by-side-" + name);
    // The engine writes its log into the working directory.
    std::filesystem::current_path(directory);
    RingovaTest::JackDummyServer sound;
    if (!sound.Start(name.substr(0, 8) + std::to_string(getpid()), 8000, 128)) {
        throw std::runtime_error("the JACK dummy server for " + name + " did not start");
    }
    const std::uint16_t mediaPort = FreeUdpPort() & ~1;
    SippPeer callee("bench-side-by-side-" + name, "uas-echo-hangup.xml", 0, "", 1,
                    {"-mp", std::to_string(mediaPort), "-rtp_echo", "-d",
                     std::to_string(std::chrono::milliseconds(kCall).count())});
    LoopbackCapture wire(directory, {callee.port()});

    const double startEpoch = EpochSeconds();
    const auto start = Clock::now();
    PeerProcess ua(makeArgv(callee.port(), directory), directory + "/ua.log");
    std::this_thread::sleep_until(start + kInCall);
    const Sample callFrom = Take(ua.pid());
    std::this_thread::sleep_until(start + kInCall + kCallSpan);
    const Sample callTo = Take(ua.pid());
    if (callee.Wait(kCall + 20s) != 0) {
        throw std::runtime_error(name + ": the call did not run its course: " + callee.Messages());
    }
    std::this_thread::sleep_for(kSettle);
    const Sample idleFrom = Take(ua.pid());
    std::this_thread::sleep_for(kIdleSpan);
    const Sample idleTo = Take(ua.pid());
    Figures figures;
    figures.peakRssMb = PeakRssMb(ua.pid());
    ua.Stop();

    const double callSeconds = std::chrono::duration<double>(kCallSpan).count();
    const double idleSeconds = std::chrono::duration<double>(kIdleSpan).count();
    figures.cpuPerCallMinute = (callTo.cpuSeconds - callFrom.cpuSeconds) * 60.0 / callSeconds;
    figures.wakeupsPerSecond = (callTo.switches - callFrom.switches) / callSeconds;
    figures.idleCpuPerMinute = (idleTo.cpuSeconds - idleFrom.cpuSeconds) * 60.0 / idleSeconds;
    double invite = 0;
    double ok = 0;
    for (const auto& row :
         wire.Rows("sip.CSeq.method == \"INVITE\"",
                   {"frame.time_epoch", "sip.Method", "sip.Status-Code"}, callee.port())) {
        if (row[1] == "INVITE" && invite == 0) invite = std::stod(row[0]);
        if (row[2] == "200" && ok == 0) ok = std::stod(row[0]);
    }
    if (invite == 0 || ok == 0) throw std::runtime_error(name + ": no INVITE and 200 on the wire");
    figures.startToInviteMs = (invite - startEpoch) * 1e3;
    figures.setupMs = (ok - invite) * 1e3;
    return figures;
}

// baresip as a user runs it for this: one account without registration,
// PCMU, the jack audio module on the server the environment names, dialling
// at start-up.
std::vector<std::string> BaresipArgv(std::uint16_t calleePort, const std::string& directory) {
    std::ofstream(directory + "/config") << "poll_method epoll\n"
                                            "sip_listen 127.0.0.1:"
                                         << FreeUdpPort()
                                         << "\n"
                                            "net_interface 127.0.0.1\n"
                                            "audio_player jack,\n"
                                            "audio_source jack,\n"
                                            "audio_alert jack,\n"
                                            "ausrc_srate 8000\n"
                                            "auplay_srate 8000\n"
                                            "ausrc_channels 1\n"
                                            "auplay_channels 1\n"
                                            // The jack module takes floats only.
                                            "ausrc_format float\n"
                                            "auplay_format float\n"
                                            "rtcp_mux no\n"
                                            "module_path /usr/lib/baresip/modules\n"
                                            "module g711.so\n"
                                            "module jack.so\n"
                                            "module_tmp account.so\n"
                                            "module_app menu.so\n";
    std::ofstream(directory + "/accounts") << "<sip:alice@127.0.0.1>;regint=0;audio_codecs=PCMU\n";
    return {"baresip", "-f", directory, "-e",
            "/dial sip:bob@127.0.0.1:" + std::to_string(calleePort)};
}

void Report(benchmark::State& state, const std::string& name, const Figures& f) {
    state.counters[name + "_cpu_s_per_call_min"] = f.cpuPerCallMinute;
    state.counters[name + "_wakeups_per_s"] = f.wakeupsPerSecond;
    state.counters[name + "_peak_rss_mb"] = f.peakRssMb;
    state.counters[name + "_setup_ms"] = f.setupMs;
    state.counters[name + "_start_to_invite_ms"] = f.startToInviteMs;
    state.counters[name + "_idle_cpu_s_per_min"] = f.idleCpuPerMinute;
}

void BM_SideBySideCall(benchmark::State& state) {
    for (auto _ : state) {
        try {
            const Figures engine = Measure("engine", [](std::uint16_t port, const std::string&) {
                return std::vector<std::string>{
                    std::string(RINGOVA_BINARY_DIR) + "/bench/engine_call_ua", std::to_string(port),
                    std::to_string(FreeUdpPort() & ~1)};
            });
            const Figures baresip = Measure("baresip", BaresipArgv);
            Report(state, "engine", engine);
            Report(state, "baresip", baresip);
            const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
            state.counters["ratio_cpu"] = ratio(engine.cpuPerCallMinute, baresip.cpuPerCallMinute);
            state.counters["ratio_wakeups"] =
                ratio(engine.wakeupsPerSecond, baresip.wakeupsPerSecond);
            state.counters["ratio_rss"] = ratio(engine.peakRssMb, baresip.peakRssMb);
            state.counters["ratio_setup"] = ratio(engine.setupMs, baresip.setupMs);
            state.counters["ratio_start_to_invite"] =
                ratio(engine.startToInviteMs, baresip.startToInviteMs);
            state.counters["ratio_idle_cpu"] =
                ratio(engine.idleCpuPerMinute, baresip.idleCpuPerMinute);
            std::printf("%-28s %12s %12s %8s\n", "per UA", "engine", "baresip", "ratio");
            const struct {
                const char* what;
                double engine;
                double baresip;
            } rows[] = {
                {"CPU s per call-minute", engine.cpuPerCallMinute, baresip.cpuPerCallMinute},
                {"wake-ups per s in a call", engine.wakeupsPerSecond, baresip.wakeupsPerSecond},
                {"peak RSS MB", engine.peakRssMb, baresip.peakRssMb},
                {"set-up ms (INVITE to 200)", engine.setupMs, baresip.setupMs},
                {"start to first INVITE ms", engine.startToInviteMs, baresip.startToInviteMs},
                {"idle CPU s per minute", engine.idleCpuPerMinute, baresip.idleCpuPerMinute},
            };
            for (const auto& row : rows) {
                std::printf("%-28s %12.3f %12.3f %8.2f\n", row.what, row.engine, row.baresip,
                            ratio(row.engine, row.baresip));
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

BENCHMARK(BM_SideBySideCall)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
