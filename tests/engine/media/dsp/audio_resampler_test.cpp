#include "audio_resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace CrvMedia {
namespace {

struct Conversion {
    int from;
    int to;
    int ratio;
};

std::string Name(const Conversion& c) {
    return std::to_string(c.from) + "->" + std::to_string(c.to);
}

std::vector<std::int16_t> Resample(AudioResampler& resampler, const std::vector<std::int16_t>& in,
                                   std::size_t chunk = 160) {
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> buffer(resampler.MaxOutputCount(chunk));
    for (std::size_t pos = 0; pos < in.size(); pos += chunk) {
        const std::size_t n = std::min(chunk, in.size() - pos);
        const std::optional<std::size_t> written = resampler.Process({in.data() + pos, n}, buffer);
        EXPECT_TRUE(written.has_value());
        out.insert(out.end(), buffer.begin(),
                   buffer.begin() + static_cast<std::ptrdiff_t>(written.value_or(0)));
    }
    return out;
}

std::vector<std::int16_t> Tone(double frequency, int rate, double seconds, double amplitude) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2.0 * std::numbers::pi * frequency *
                                             static_cast<double>(i) / rate)));
    }
    return samples;
}

// Fits a tone of the given frequency to the last second of the signal: its
// amplitude, and the RMS of everything else.
struct ToneFit {
    double amplitude;
    double residualRms;
};

ToneFit FitLastSecond(const std::vector<std::int16_t>& y, double frequency, int rate) {
    const std::size_t n = static_cast<std::size_t>(rate);
    const std::size_t start = y.size() - n;
    double a = 0.0;
    double b = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double phase =
            2.0 * std::numbers::pi * frequency * static_cast<double>(start + i) / rate;
        a += y[start + i] * std::sin(phase);
        b += y[start + i] * std::cos(phase);
    }
    a *= 2.0 / static_cast<double>(n);
    b *= 2.0 / static_cast<double>(n);
    double residual = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double phase =
            2.0 * std::numbers::pi * frequency * static_cast<double>(start + i) / rate;
        const double r = y[start + i] - a * std::sin(phase) - b * std::cos(phase);
        residual += r * r;
    }
    return {std::hypot(a, b), std::sqrt(residual / static_cast<double>(n))};
}

const Conversion kConversions[] = {
    {8000, 16000, 2},  {16000, 8000, 2}, {16000, 32000, 2},
    {32000, 16000, 2}, {8000, 32000, 4}, {32000, 8000, 4},
};

TEST(AudioResamplerTest, OutputLengthFollowsTheRatio) {
    struct Case {
        int from;
        int to;
        std::size_t in;
        std::size_t out;
    };
    const Case cases[] = {
        {8000, 16000, 160, 320}, {16000, 8000, 320, 160},  {8000, 32000, 160, 640},
        {32000, 8000, 640, 160}, {16000, 32000, 160, 320}, {32000, 16000, 320, 160},
        {8000, 8000, 160, 160},  {8000, 11025, 160, 160},
    };
    for (const Case& c : cases) {
        AudioResampler resampler(c.from, c.to);
        std::vector<std::int16_t> in(c.in, 1000);
        std::vector<std::int16_t> out(resampler.MaxOutputCount(c.in));
        EXPECT_EQ(resampler.Process(in, out), c.out) << c.from << "->" << c.to;
    }
}

TEST(AudioResamplerTest, UnsupportedOrEqualRatesCopyUnchanged) {
    const std::pair<int, int> rates[] = {{8000, 8000}, {8000, 11025}, {44100, 8000}, {8000, 24000}};
    for (const auto& [from, to] : rates) {
        AudioResampler resampler(from, to);
        EXPECT_EQ(resampler.Ratio(), 0);
        const std::vector<std::int16_t> in = {1, -2, 32767, -32768, 5};
        std::vector<std::int16_t> out(in.size());
        ASSERT_EQ(resampler.Process(in, out), 5U);
        EXPECT_EQ(out, in);
    }
}

TEST(AudioResamplerTest, RefusesTooSmallAnOutputBuffer) {
    AudioResampler resampler(8000, 16000);
    std::vector<std::int16_t> in(160, 100);
    std::vector<std::int16_t> out(319);
    EXPECT_EQ(resampler.Process(in, out), std::nullopt);
}

TEST(AudioResamplerTest, TablesSumToTheirGains) {
    for (const Conversion& c : kConversions) {
        AudioResampler resampler(c.from, c.to);
        ASSERT_EQ(resampler.Ratio(), c.ratio) << Name(c);
        const auto taps = resampler.Coefficients();
        const float sum = std::accumulate(taps.begin(), taps.end(), 0.0F);
        EXPECT_NEAR(sum, c.ratio == 2 ? 2.719F : 5.387F, 1e-4F) << Name(c);
        for (int k = 0; k < AudioResampler::kTaps; ++k) {
            EXPECT_FLOAT_EQ(taps[static_cast<std::size_t>(k)],
                            taps[static_cast<std::size_t>(48 - k)]);
        }
    }
}

// Frequencies scale with the lower rate: 3.4 kHz of an 8 kHz signal is the
// telephone band's edge, and the stop band starts where the filter design
// promises its attenuation (4.6 kHz for the factor 2, 5 kHz for the factor 4).
TEST(AudioResamplerTest, FrequencyResponse) {
    constexpr double kAmplitude = 10000.0;
    for (const Conversion& c : kConversions) {
        const int lower = std::min(c.from, c.to);
        const double scale = lower / 8000.0;
        const double stopEdge = (c.ratio == 2 ? 4600.0 : 5000.0) * scale;

        double worstPassDb = 0.0;
        for (double f = 100.0; f <= 3400.0; f += 100.0) {
            const double frequency = std::round(f * scale);
            AudioResampler resampler(c.from, c.to);
            const auto out = Resample(resampler, Tone(frequency, c.from, 1.25, kAmplitude));
            const double db =
                20.0 * std::log10(FitLastSecond(out, frequency, c.to).amplitude / kAmplitude);
            worstPassDb = std::max(worstPassDb, std::fabs(db));
            EXPECT_LT(std::fabs(db), 1.0) << Name(c) << " at " << frequency << " Hz";
        }

        // Decimation: tones above the stop edge alias into the output; what
        // comes out is all alias. Interpolation: tones whose images all lie
        // above the stop edge; what is not the tone is image.
        double worstStopDb = -200.0;
        if (c.to < c.from) {
            for (double f = stopEdge; f < c.from / 2.0; f += 100.0 * scale) {
                const double frequency = std::round(f);
                AudioResampler resampler(c.from, c.to);
                const auto out = Resample(resampler, Tone(frequency, c.from, 1.25, kAmplitude));
                double energy = 0.0;
                for (std::size_t i = out.size() - static_cast<std::size_t>(c.to); i < out.size();
                     ++i) {
                    energy += static_cast<double>(out[i]) * out[i];
                }
                const double rms = std::sqrt(energy / c.to);
                worstStopDb =
                    std::max(worstStopDb, 20.0 * std::log10(rms / (kAmplitude / std::sqrt(2.0))));
            }
        } else {
            for (double f = 100.0 * scale; f <= lower - stopEdge; f += 100.0 * scale) {
                const double frequency = std::round(f);
                AudioResampler resampler(c.from, c.to);
                const auto out = Resample(resampler, Tone(frequency, c.from, 1.25, kAmplitude));
                const ToneFit fit = FitLastSecond(out, frequency, c.to);
                worstStopDb =
                    std::max(worstStopDb,
                             20.0 * std::log10(fit.residualRms / (fit.amplitude / std::sqrt(2.0))));
            }
        }
        EXPECT_LT(worstStopDb, c.ratio == 2 ? -45.0 : -38.0) << Name(c);
        std::printf(
            "%-12s pass band (%.0f..%.0f Hz) within %.2f dB; stop band (from %.0f Hz) %.1f dB "
            "down\n",
            Name(c).c_str(), 100.0 * scale, 3400.0 * scale, worstPassDb, stopEdge, -worstStopDb);
        ::testing::Test::RecordProperty(Name(c) + " stop band dB", std::to_string(-worstStopDb));
    }
}

TEST(AudioResamplerTest, UpThenDownKeepsTheSignal) {
    for (const int ratio : {2, 4}) {
        AudioResampler up(8000, 8000 * ratio);
        AudioResampler down(8000 * ratio, 8000);
        const auto in = Tone(1000.0, 8000, 1.25, 12000.0);
        const auto out = Resample(down, Resample(up, in), 160 * static_cast<std::size_t>(ratio));
        ASSERT_EQ(out.size(), in.size());
        const ToneFit fit = FitLastSecond(out, 1000.0, 8000);
        EXPECT_NEAR(fit.amplitude, 12000.0, 12000.0 * 0.06) << ratio;
        EXPECT_LT(fit.residualRms, 12000.0 * 0.01) << ratio;
    }
}

}  // namespace
}  // namespace CrvMedia
