// ringova-cli and baresip side by side on the same work in one run, on the
// null device (no sound server at all: ringova-cli on the engine's null
// device, baresip reading a WAV with aufile and playing into aubridge) and
// on a JACK dummy server at 8 kHz; both send the same 440 Hz tone file where
// they read one. Each UA dials a sipp callee that echoes the RTP and hangs
// up after 30 s; the figures are those of ua_figures.h. ringova-cli ends with
// its call, so the idle CPU comes from a run of its own: `ringova-cli answer`
// against baresip without a dial, both waiting for a call that never comes.
// On the null device ringova-cli loads no sound library
// (RINGOVA_NULL_DEVICE_ONLY). Targets: at most baresip's CPU per call-minute
// and wake-ups, at most 1.5 times its peak RSS, idle under 0.05 CPU-s per
// minute, start to first INVITE at most twice baresip's.
// Needs root for the capture, and sipp, dumpcap, tshark, jackd and baresip.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "support/peer_process.h"
#include "tone_wave_file.h"
#include "ua_figures.h"

namespace {

// The machine running this is shared and its load drifts: the UAs take
// turns, and each figure is the median of its rounds.
constexpr int kRounds = 3;

// A minute of 440 Hz: longer than the call.
std::string ToneFile() {
    return RingovaTest::WriteToneWave(TestDirectory("bench-cli-side-by-side") + "/tone.wav", 440,
                                      8000, 60);
}

// With callee port 0 it answers instead of dialling (and never gets a call).
UaRun Cli(const std::string& name, bool jack, const std::string& tone) {
    return {name, jack, false, [jack, tone](std::uint16_t port, const std::string&) {
                std::vector<std::string> argv = {RINGOVA_CLI_PATH};
                const std::vector<std::string> what =
                    port == 0 ? std::vector<std::string>{"answer", "--timeout", "600s"}
                              : std::vector<std::string>{
                                    "call", "sip:bob@127.0.0.1:" + std::to_string(port)};
                argv.insert(argv.end(), what.begin(), what.end());
                const std::vector<std::string> options = {
                    "--sip-address", "127.0.0.1",
                    "--sip-port",    std::to_string(FreeUdpPort()),
                    "--rtp-port",    std::to_string(FreeUdpPort() & ~1),
                    "--codecs",      "pcmu"};
                argv.insert(argv.end(), options.begin(), options.end());
                const std::vector<std::string> sound =
                    jack ? std::vector<std::string>{"--device", "system"}
                         : std::vector<std::string>{"--play", tone};
                argv.insert(argv.end(), sound.begin(), sound.end());
                return argv;
            }};
}

UaRun Baresip(const std::string& name, bool jack, const std::string& tone) {
    return {name, jack, false, [jack, tone](std::uint16_t port, const std::string& directory) {
                return BaresipArgv(port, directory, jack ? "" : tone);
            }};
}

void BM_CliSideBySideCall(benchmark::State& state) {
    for (auto _ : state) {
        try {
            const std::string tone = ToneFile();
            const bool jack = state.range(0) != 0;
            const std::string sound = jack ? "jack" : "null";
            std::vector<UaFigures> cliRuns;
            std::vector<UaFigures> baresipRuns;
            for (int round = 0; round < kRounds; ++round) {
                cliRuns.push_back(MeasureUa(Cli("cli-" + sound, jack, tone)));
                baresipRuns.push_back(MeasureUa(Baresip("baresip-" + sound, jack, tone)));
                std::printf("round %d: CPU s per call-minute %.3f / %.3f\n", round + 1,
                            cliRuns.back().cpuPerCallMinute,
                            baresipRuns.back().cpuPerCallMinute);
            }
            UaFigures cli = MedianFigures(cliRuns);
            UaFigures baresip = MedianFigures(baresipRuns);
            cli.idleCpuPerMinute =
                MeasureIdleUa(Cli("cli-idle-" + sound, jack, tone)).idleCpuPerMinute;
            baresip.idleCpuPerMinute =
                MeasureIdleUa(Baresip("baresip-idle-" + sound, jack, tone)).idleCpuPerMinute;
            ReportUa(state, "cli_" + sound, cli);
            ReportUa(state, "baresip_" + sound, baresip);
            CompareUas(state, sound + "_", "ringova-cli", cli, "baresip", baresip);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

// jack:0 on the null device, jack:1 on JACK; --benchmark_filter picks one.
BENCHMARK(BM_CliSideBySideCall)
    ->ArgName("jack")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
