// Cost of the signal-processing stages per 128-sample device buffer, the
// buffer the device callback handles.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "audio_resampler.h"
#include "echo_cancellation_stage.h"

namespace {

constexpr std::size_t kBuffer = 128;

std::vector<std::int16_t> Noise(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-8000, 8000);
    std::vector<std::int16_t> samples(count);
    for (auto& s : samples) {
        s = static_cast<std::int16_t>(noise(random));
    }
    return samples;
}

// The input side and the output side of one callback: cancel the echo in the
// microphone buffer, then append the played buffer to the reference.
void EchoCancellation(benchmark::State& state) {
    const bool enabled = state.range(0) != 0;
    const auto far = Noise(8000, 1);
    auto mic = Noise(8000, 2);
    CrvMedia::EchoCancellationStage stage(kBuffer);
    stage.Configure(0.05, 0.05, 8000);
    stage.SetEnabled(enabled);
    std::vector<std::int16_t> buffer(kBuffer);
    std::size_t pos = 0;
    // Fill the reference up to its delay first, as after switching on.
    for (int i = 0; i < 8; ++i) {
        stage.AppendPlayed(far.data(), kBuffer);
    }
    for (auto _ : state) {
        std::copy_n(mic.begin() + static_cast<long>(pos), kBuffer, buffer.begin());
        stage.ProcessCapture(buffer.data(), kBuffer);
        stage.AppendPlayed(far.data() + pos, kBuffer);
        benchmark::DoNotOptimize(buffer.data());
        pos = (pos + kBuffer) % (far.size() - kBuffer);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(kBuffer));
}
BENCHMARK(EchoCancellation)->Arg(0)->Arg(1)->ArgName("on");

// One 128-sample buffer at the source's rate through the resampler.
void Resampler(benchmark::State& state) {
    const int from = static_cast<int>(state.range(0));
    const int to = static_cast<int>(state.range(1));
    CrvMedia::AudioResampler resampler(from, to);
    const auto in = Noise(kBuffer, 3);
    std::vector<std::int16_t> out(resampler.MaxOutputCount(kBuffer));
    for (auto _ : state) {
        benchmark::DoNotOptimize(resampler.Process(in, out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(kBuffer));
}
BENCHMARK(Resampler)
    ->Args({8000, 16000})
    ->Args({16000, 8000})
    ->Args({8000, 32000})
    ->Args({32000, 8000})
    ->Args({16000, 32000})
    ->Args({32000, 16000})
    ->ArgNames({"from", "to"});

}  // namespace

BENCHMARK_MAIN();
