// CPU time of RTP media streams: two sources on loopback carry a tone both
// ways for a few seconds of real time (each sends and receives: encode,
// packetise, RTCP, jitter buffer, decode, playback side); the process CPU
// time is reported per minute of one stream. The paced device threads that
// stand in for the sound card are included; they cost little next to the
// codecs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "loopback_settings.h"
#include "media/rtp/rtp_media_stream_source.h"
#include "paced_device.h"
#include "process_cpu_time.h"

using CrvMedia::CodecId;
using CrvMedia::RtpMediaStreamSource;

namespace {

void BM_RtpStream(benchmark::State& state, CodecId codec, uint8_t payloadType) {
    constexpr double kSeconds = 5.0;
    for (auto _ : state) {
        RtpMediaStreamSource a(Loopback(codec, payloadType, 31600, 31602));
        RtpMediaStreamSource b(Loopback(codec, payloadType, 31602, 31600));
        if (a.Open() != Result::Ok || b.Open() != Result::Ok) {
            state.SkipWithError("cannot open the sources");
            return;
        }
        a.Start();
        b.Start();
        const double before = ProcessCpuMs();
        {
            RingovaTest::PacedDevice deviceA(a, 1000, 8000);
            RingovaTest::PacedDevice deviceB(b, 600, 8000);
            std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        }
        const double cpuMs = ProcessCpuMs() - before;
        // Two streams ran for kSeconds each.
        state.counters["cpu_ms_per_stream_minute"] = cpuMs / 2.0 * (60.0 / kSeconds);
        state.counters["cpu_percent_per_stream"] = cpuMs / 2.0 / (kSeconds * 10.0);
    }
}

BENCHMARK_CAPTURE(BM_RtpStream, g711_ulaw, CodecId::Ulaw, 0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RtpStream, speex_8k, CodecId::Speex, 110)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RtpStream, g729, CodecId::G729, 18)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
