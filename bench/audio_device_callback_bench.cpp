// Cost of the device callback's work per 128-sample buffer: a looping sound
// mixed to the speaker, the microphone buffer through the echo canceller
// (on or off), the level meters and the compensator, delivered to one
// source on the microphone table.
//
// The driver is started on a JACK dummy server so that its tables fill the
// usual way; its streams are then stopped and the benchmark runs the
// callback's work itself.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "audio_device_driver.h"
#include "jack_dummy_server.h"

namespace {

constexpr std::uint32_t kFrames = 128;

class NullSink final : public CrvMedia::MediaStreamSource {
  public:
    NullSink() : MediaStreamSource(8000, kConsumer) {}
    Result Write(const std::uint8_t*, std::int32_t) override { return Result::Ok; }
};

void DeviceCallback(benchmark::State& state) {
    RingovaTest::JackDummyServer server;
    if (!server.Start("rgb" + std::to_string(getpid()), 8000, 128)) {
        state.SkipWithError("jackd did not start");
        return;
    }
    CrvMedia::AudioDeviceDriver driver;
    driver.start(8000);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-8000, 8000);
    std::vector<std::int16_t> tone(8000);
    for (auto& s : tone) s = static_cast<std::int16_t>(noise(random));
    const std::int32_t sound =
        driver.Sounds().Add(tone.data(), 16000, 2, 8000, true, 0).value_or(-1);
    NullSink sink;
    if (driver.Sounds().Start(sound, 0) != Result::Ok || driver.Attach(2, &sink) != Result::Ok) {
        state.SkipWithError("the device did not start");
        return;
    }
    driver.stopStreams();
    driver.SetEchoCancellation(state.range(0) != 0);
    std::vector<std::int16_t> input(kFrames);
    std::vector<std::int16_t> output(kFrames);
    std::uint32_t now = 0;
    std::size_t pos = 0;
    for (auto _ : state) {
        std::copy_n(tone.begin() + static_cast<long>(pos), kFrames, input.begin());
        driver.Process(input.data(), 1, output.data(), 1, kFrames, now);
        benchmark::DoNotOptimize(output.data());
        now += 16;
        pos = (pos + kFrames) % (tone.size() - kFrames);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    driver.terminate();
}
BENCHMARK(DeviceCallback)->Arg(0)->Arg(1)->ArgName("echo_cancellation");

}  // namespace

BENCHMARK_MAIN();
