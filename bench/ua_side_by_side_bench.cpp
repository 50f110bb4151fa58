// The engine and baresip side by side on the same work, one after the other
// in one run: each UA is its own process with its own JACK dummy server at
// 8 kHz as its sound card (baresip through its jack module), dialling at
// once a sipp callee that echoes the RTP and hangs up after 30 s; the
// figures and their ratios are those of ua_figures.h.
// Needs root for the capture, and sipp, dumpcap, tshark, jackd and baresip.
#include <benchmark/benchmark.h>

#include <exception>
#include <string>
#include <vector>

#include "support/peer_process.h"
#include "ua_figures.h"

namespace {

void BM_SideBySideCall(benchmark::State& state) {
    for (auto _ : state) {
        try {
            const UaFigures engine =
                MeasureUa({"engine", true, true, [](std::uint16_t port, const std::string&) {
                               return std::vector<std::string>{
                                   std::string(RINGOVA_BINARY_DIR) + "/bench/engine_call_ua",
                                   std::to_string(port), std::to_string(FreeUdpPort() & ~1)};
                           }});
            const UaFigures baresip = MeasureUa(
                {"baresip", true, true, [](std::uint16_t port, const std::string& directory) {
                     return BaresipArgv(port, directory);
                 }});
            ReportUa(state, "engine", engine);
            ReportUa(state, "baresip", baresip);
            CompareUas(state, "", "engine", engine, "baresip", baresip);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

BENCHMARK(BM_SideBySideCall)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
