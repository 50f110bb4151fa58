// Conference mixing: the cost of one 10 ms step for sixteen participants
// (the local user and fifteen calls, all talking; against the 10 ms the
// step stands for), and the process CPU time
// per minute of a running conference of the local user and four calls,
// whose mixing thread wakes every 10 ms on real time. The calls are
// synthetic (their media is the tests' voices), so the figure is the
// conference's own cost on top of the calls'.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "conference_fixture.h"
#include "conference_manager.h"
#include "media/conference_mixer.h"
#include "media/conference_peer.h"
#include "process_cpu_time.h"

namespace {

constexpr int32_t kFrame = 80;

// A participant with ten seconds of noise to say, so that no two peers and
// no two steps are alike.
class Noise final : public CrvMedia::MediaStreamSource {
  public:
    explicit Noise(unsigned seed) : MediaStreamSource(8000, kBoth), samples_(80000) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> value(-20000, 20000);
        for (auto& s : samples_) s = static_cast<int16_t>(value(random));
    }
    Result Pull(uint8_t* buffer, int32_t* length) override {
        const auto count = static_cast<size_t>(*length / 2);
        if (position_ + count > samples_.size()) position_ = 0;
        std::memcpy(buffer, samples_.data() + position_, count * 2);
        position_ += count;
        return Result::Ok;
    }
    Result Push(const uint8_t* buffer, int32_t) override {
        benchmark::DoNotOptimize(buffer);
        return Result::Ok;
    }

  private:
    std::vector<int16_t> samples_;
    size_t position_ = 0;
};

void MixingStep(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    std::vector<std::unique_ptr<Noise>> voices;
    std::vector<std::unique_ptr<CrvMedia::ConferencePeer>> peers;
    std::vector<CrvMedia::ConferencePeer*> order;
    for (size_t i = 0; i < count; ++i) {
        voices.push_back(std::make_unique<Noise>(static_cast<unsigned>(i)));
        peers.push_back(std::make_unique<CrvMedia::ConferencePeer>(voices.back().get(),
                                                                   static_cast<int32_t>(i)));
        order.push_back(peers.back().get());
    }
    for (auto _ : state) CrvMedia::ConferenceMixer::Step(order, kFrame, 8000);
}
BENCHMARK(MixingStep)->Arg(2)->Arg(5)->Arg(16)->ArgName("participants");

// Wall time is the conference's own: a number of seconds of real mixing.
void RunningConference(benchmark::State& state) {
    using namespace ConferenceTest;
    ConferenceEvents events;
    VoiceManager calls(events);
    NotingAudio audio;
    auto levels = std::make_shared<ApplEventQueue>(events);
    ConferenceManager manager(&calls, nullptr, &audio, levels);
    const int32_t conference = manager.create();
    std::vector<int32_t> joined;
    for (int i = 0; i < 4; ++i) {
        joined.push_back(calls.Connect(static_cast<int16_t>(1000 * i)));
        manager.join(conference, joined.back());
    }
    const auto seconds = state.range(0);
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuMs();
        manager.start(conference);
        for (int64_t tick = 0; tick < seconds * 20; ++tick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            levels->dispatch();
        }
        manager.stop(conference);
        const double cpuMs = ProcessCpuMs() - cpuBefore;
        state.counters["cpu_ms_per_minute"] = cpuMs * 60.0 / static_cast<double>(seconds);
        state.counters["steps"] = static_cast<double>(calls.Of(joined[0]).voice.Frames());
    }
    manager.destroy(conference);
}
BENCHMARK(RunningConference)->Arg(20)->ArgName("seconds")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
