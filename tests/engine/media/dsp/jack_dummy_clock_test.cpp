// Proves the recipe for real audio timing without a sound card: a JACK server
// on the dummy driver (tests/support/jack_dummy_server.h), reached through
// PortAudio's default host API. JACK is that default when, at Pa_Initialize, the server
// is reachable (JACK_DEFAULT_SERVER) and ALSA lists no device (ALSA_CONFIG_PATH
// hides ALSA's own JACK plugin).

#include <gtest/gtest.h>
#include <portaudio.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "jack_dummy_server.h"

// PortAudio's ALSA host API leaves a few allocations of dlopen'ed (and
// closed) ALSA modules behind, whose frames cannot be named in a suppression.
// This program runs no engine code, so none of its leaks are ours to report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:*\n";
}

namespace {

using Clock = std::chrono::steady_clock;

// Cumulative frame count against callback time, for a least-squares fit: the
// slope is the clock rate, unaffected by the scheduling jitter of single
// callbacks on a busy machine.
struct CallbackLog {
    static constexpr std::size_t kMax = 4096;
    std::array<double, kMax> seconds{};
    std::array<long, kMax> frames{};
    std::atomic<std::size_t> count{0};
    std::atomic<long> wrongSizes{0};
    long totalFrames = 0;
    int policy = -1;
    long framesPerBuffer = 0;
    Clock::time_point start = Clock::now();
};

int LogCallback(const void* /*input*/, void* output, unsigned long frameCount,
                const PaStreamCallbackTimeInfo* /*timeInfo*/, PaStreamCallbackFlags /*flags*/,
                void* user) {
    auto* log = static_cast<CallbackLog*>(user);
    const double now = std::chrono::duration<double>(Clock::now() - log->start).count();
    std::fill_n(static_cast<std::int16_t*>(output), frameCount, std::int16_t{0});
    if (static_cast<long>(frameCount) != log->framesPerBuffer) {
        log->wrongSizes.fetch_add(1);
    }
    const std::size_t i = log->count.load();
    if (i < CallbackLog::kMax) {
        log->seconds[i] = now;
        log->frames[i] = log->totalFrames;
        log->count.store(i + 1);
    }
    log->totalFrames += static_cast<long>(frameCount);
    log->policy = sched_getscheduler(0);
    return paContinue;
}

// Frames per second from the callbacks after the first few (the stream settles).
double FitRate(const CallbackLog& log) {
    const std::size_t n = std::min(log.count.load(), CallbackLog::kMax);
    double st = 0.0;
    double sf = 0.0;
    double stt = 0.0;
    double stf = 0.0;
    std::size_t m = 0;
    for (std::size_t i = 5; i < n; ++i) {
        const double t = log.seconds[i];
        const double f = static_cast<double>(log.frames[i]);
        st += t;
        sf += f;
        stt += t * t;
        stf += t * f;
        ++m;
    }
    const double mm = static_cast<double>(m);
    return (mm * stf - st * sf) / (mm * stt - st * st);
}

struct ClockCase {
    int rate;
    int period;
};

class JackDummyClockTest : public ::testing::TestWithParam<ClockCase> {
  protected:
    void SetUp() override {
        const ClockCase c = GetParam();
        const std::string name = "rgv" + std::to_string(getpid()) + "-" + std::to_string(c.rate);
        ASSERT_TRUE(server_.Start(name, c.rate, c.period))
            << "jackd did not start; see /tmp/jack-dummy-" << name << ".log";
        ASSERT_EQ(Pa_Initialize(), paNoError);
        initialised_ = true;
    }

    void TearDown() override {
        if (initialised_) {
            Pa_Terminate();
        }
        server_.Stop();
    }

    RingovaTest::JackDummyServer server_;
    bool initialised_ = false;
};

TEST_P(JackDummyClockTest, FullDuplexMonoStreamRunsAtTheServerClock) {
    const ClockCase c = GetParam();
    const PaHostApiInfo* api = Pa_GetHostApiInfo(Pa_GetDefaultHostApi());
    ASSERT_EQ(api->type, paJACK) << "default host API is " << api->name;
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    ASSERT_EQ(Pa_GetDefaultInputDevice(), device);
    ASSERT_NE(device, paNoDevice);
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    EXPECT_EQ(info->defaultSampleRate, c.rate);

    // The engine's first choice: one full-duplex stream, mono in and out,
    // 16-bit samples, a fixed buffer size.
    PaStreamParameters in{device, 1, paInt16, info->defaultLowInputLatency, nullptr};
    PaStreamParameters out{device, 1, paInt16, info->defaultLowOutputLatency, nullptr};
    auto log = std::make_unique<CallbackLog>();
    log->framesPerBuffer = c.period;
    PaStream* stream = nullptr;
    ASSERT_EQ(Pa_OpenStream(&stream, &in, &out, c.rate, static_cast<unsigned long>(c.period),
                            paClipOff | paDitherOff, LogCallback, log.get()),
              paNoError);
    const PaStreamInfo* streamInfo = Pa_GetStreamInfo(stream);
    const double inputLatency = streamInfo->inputLatency;
    const double outputLatency = streamInfo->outputLatency;
    ASSERT_EQ(Pa_StartStream(stream), paNoError);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ASSERT_EQ(Pa_StopStream(stream), paNoError);
    ASSERT_EQ(Pa_CloseStream(stream), paNoError);

    const std::size_t callbacks = log->count.load();
    ASSERT_GT(callbacks, 20U);
    const double measured = FitRate(*log);
    // Callbacks that came more than half a period late: on a loaded machine
    // the dummy driver sometimes drops such cycles instead of catching up.
    const std::size_t logged = std::min(callbacks, CallbackLog::kMax);
    int late = 0;
    for (std::size_t i = 6; i < logged; ++i) {
        late += log->seconds[i] - log->seconds[i - 1] > 1.5 * c.period / c.rate ? 1 : 0;
    }
    std::printf(
        "JACK dummy at %d Hz, %d frames per period: %zu callbacks (%d late), %ld frames, fitted "
        "clock "
        "%.2f Hz (%+.3f %%); callback scheduling policy %d; stream latency in %.4f s, out %.4f s\n",
        c.rate, c.period, callbacks, late, log->totalFrames, measured,
        100.0 * (measured - c.rate) / c.rate, log->policy, inputLatency, outputLatency);
    RecordProperty("measured_rate", std::to_string(measured));
    EXPECT_EQ(log->wrongSizes, 0);
    // Loose on purpose: exact to 0.05 % on a quiet machine, a few per cent
    // low when a loaded one drops cycles (see the late count).
    EXPECT_NEAR(measured, c.rate, c.rate * 0.1);
}

TEST_P(JackDummyClockTest, AStreamAtAnotherRateThanTheServerIsRefused) {
    const ClockCase c = GetParam();
    PaStreamParameters out{Pa_GetDefaultOutputDevice(), 1, paInt16, 0.05, nullptr};
    PaStream* stream = nullptr;
    const PaError error =
        Pa_OpenStream(&stream, nullptr, &out, c.rate * 2, 128, paClipOff, LogCallback, nullptr);
    EXPECT_EQ(error, paInvalidSampleRate) << Pa_GetErrorText(error);
    if (error == paNoError) {
        Pa_CloseStream(stream);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, JackDummyClockTest,
                         ::testing::Values(ClockCase{8000, 128}, ClockCase{16000, 128},
                                           ClockCase{32000, 256}),
                         [](const auto& param) { return std::to_string(param.param.rate) + "Hz"; });

}  // namespace
