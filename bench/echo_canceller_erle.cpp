// Echo return loss enhancement of the engine's canceller next to the speexdsp
// canceller on the same synthetic echo: far-end speech from espeak-ng at
// 8000 Hz, a decaying echo path inside 32 ms about 10 dB down, white noise at
// the microphone. ERLE is 10 log10 of microphone over residual energy in the
// last 10 s of 40 s, after convergence.
//
// Run: build/bench/echo_canceller_erle

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "echo_canceller.h"
#include "echo_path_signals.h"

namespace {

constexpr int kRate = 8000;
constexpr int kFrame = 128;

using Signal = std::vector<std::int16_t>;

struct EngineRun {
    Signal out;     // what the canceller outputs (after its residual gate)
    Signal linear;  // microphone minus the filter's estimate, before the gate
};

EngineRun RunEngineCanceller(const Signal& mic, const Signal& far) {
    CrvMedia::EchoCanceller canceller;
    EngineRun run{Signal(mic.size()), Signal(mic.size())};
    for (std::size_t i = 0; i < mic.size(); ++i) {
        // The estimate the canceller forms from its taps before this sample's update.
        const auto taps = canceller.Coefficients();
        float estimate = 0.0F;
        for (std::size_t k = 0; k < taps.size() && k <= i; ++k) {
            estimate += taps[k] * far[i - k];
        }
        const float residual = static_cast<float>(mic[i]) - estimate;
        run.linear[i] = static_cast<std::int16_t>(std::clamp(residual, -32768.0F, 32767.0F));
        run.out[i] = canceller.Process(mic[i], far[i]);
    }
    return run;
}

Signal RunSpeex(const Signal& mic, const Signal& far, int filterLength, bool suppressResidual) {
    SpeexEchoState* echo = speex_echo_state_init(kFrame, filterLength);
    int rate = kRate;
    speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    SpeexPreprocessState* preprocess = speex_preprocess_state_init(kFrame, kRate);
    speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_ECHO_STATE, echo);
    Signal out(mic.size(), 0);
    for (std::size_t pos = 0; pos + kFrame <= mic.size(); pos += kFrame) {
        speex_echo_cancellation(echo, mic.data() + pos, far.data() + pos, out.data() + pos);
        if (suppressResidual) {
            speex_preprocess_run(preprocess, out.data() + pos);
        }
    }
    speex_preprocess_state_destroy(preprocess);
    speex_echo_state_destroy(echo);
    return out;
}

}  // namespace

int main() {
    const Signal speech =
        CrvMedia::Testing::SynthesiseSpeech(CrvMedia::Testing::FarEndText(), "en-us");
    if (speech.empty()) {
        std::fprintf(stderr, "espeak-ng or sox failed\n");
        return 1;
    }
    Signal far;
    while (far.size() < 40U * kRate) {
        far.insert(far.end(), speech.begin(), speech.end());
    }
    far.resize(40U * kRate);
    const std::size_t begin = 30U * kRate;
    const std::size_t end = 40U * kRate;

    std::printf(
        "ERLE over the last 10 s of 40 s of espeak-ng speech, echo path 10 dB down inside 32 ms\n");
    std::printf("%-10s %14s %14s %12s %12s %16s\n", "noise RMS", "engine linear", "engine output",
                "speex 256", "speex 1024", "speex 256 + pp");
    const auto show = [](double db) {
        char text[32];
        if (db > 150.0) {
            std::snprintf(text, sizeof text, "all gated");
        } else {
            std::snprintf(text, sizeof text, "%.1f dB", db);
        }
        return std::string(text);
    };
    for (const double noise : {1.0, 5.0, 50.0}) {
        const auto path = CrvMedia::Testing::MakeEchoPath(far, {}, noise, 1);
        const auto& mic = path.microphone;
        const EngineRun engine = RunEngineCanceller(mic, far);
        const double linear = CrvMedia::Testing::EnergyRatioDb(mic, engine.linear, begin, end);
        const double output = CrvMedia::Testing::EnergyRatioDb(mic, engine.out, begin, end);
        const double speex =
            CrvMedia::Testing::EnergyRatioDb(mic, RunSpeex(mic, far, 256, false), begin, end);
        const double speexLong =
            CrvMedia::Testing::EnergyRatioDb(mic, RunSpeex(mic, far, 1024, false), begin, end);
        const double speexPp =
            CrvMedia::Testing::EnergyRatioDb(mic, RunSpeex(mic, far, 256, true), begin, end);
        std::printf("%-10.0f %14s %14s %12s %12s %16s\n", noise, show(linear).c_str(),
                    show(output).c_str(), show(speex).c_str(), show(speexLong).c_str(),
                    show(speexPp).c_str());
    }
    std::printf(
        "engine linear: microphone minus the 256-tap estimate; engine output: after its residual "
        "gate; "
        "speex N: speex_echo_cancellation, N-tap filter, 128-sample frames; pp: plus "
        "speex_preprocess_run "
        "(denoise and residual echo suppression)\n");
    return 0;
}
