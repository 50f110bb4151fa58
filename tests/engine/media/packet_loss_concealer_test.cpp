#include "media/packet_loss_concealer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "media/create_audio_codec.h"
#include "speech_sample.h"

namespace CrvMedia {
namespace {

constexpr int32_t kBlock = PacketLossConcealer::kBlockSamples;

// A voiced, vowel-like signal: harmonics of a 137 Hz fundamental (a period of
// 58.4 samples, deliberately not a whole number).
std::vector<int16_t> Vowel(int32_t samples) {
    std::vector<int16_t> out(samples);
    for (int32_t n = 0; n < samples; ++n) {
        double value = 0.0;
        for (int h = 1; h <= 6; ++h) {
            value += 6000.0 / h * std::sin(2.0 * std::numbers::pi * 137.0 * h * n / 8000.0 + h);
        }
        out[n] = static_cast<int16_t>(std::lround(value));
    }
    return out;
}

double Correlation(const int16_t* a, const int16_t* b, int32_t n) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    return aa == 0.0 || bb == 0.0 ? 0.0 : ab / std::sqrt(aa * bb);
}

double Energy(const int16_t* a, int32_t n) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += static_cast<double>(a[i]) * a[i];
    return sum / n;
}

int LargestStep(const std::vector<int16_t>& signal) {
    int largest = 0;
    for (size_t n = 1; n < signal.size(); ++n)
        largest = std::max(largest, std::abs(signal[n] - signal[n - 1]));
    return largest;
}

class PacketLossConcealerTest : public testing::Test {
  protected:
    // Feeds `heard` blocks of the vowel, then conceals `lost` blocks.
    std::vector<int16_t> ConcealAfter(int32_t heard, int32_t lost) {
        for (int32_t b = 0; b < heard; ++b) {
            std::vector<int16_t> block(truth.begin() + b * kBlock,
                                       truth.begin() + (b + 1) * kBlock);
            concealer.Receive(block.data(), kBlock);
        }
        std::vector<int16_t> out(lost * kBlock);
        int32_t count = lost * kBlock;
        EXPECT_EQ(concealer.Conceal(&count, out.data()), 0);
        EXPECT_EQ(count, 0);
        return out;
    }

    const std::vector<int16_t> truth = Vowel(80 * kBlock);
    PacketLossConcealer concealer;
};

TEST_F(PacketLossConcealerTest, LossContinuesTheWaveform) {
    const int32_t heard = 40;
    const std::vector<int16_t> out = ConcealAfter(heard, 2);
    const int16_t* continuation = truth.data() + heard * kBlock;
    EXPECT_GT(Correlation(out.data(), continuation, kBlock), 0.95);
    EXPECT_GT(Correlation(out.data(), continuation, 2 * kBlock), 0.9);
    // Not silence, not louder than the voice either.
    const double ratio = Energy(out.data(), kBlock) / Energy(continuation, kBlock);
    EXPECT_GT(ratio, 0.7);
    EXPECT_LT(ratio, 1.4);
    // No click where the real audio ends.
    const int boundaryStep = std::abs(out[0] - truth[heard * kBlock - 1]);
    EXPECT_LE(boundaryStep, LargestStep(truth) * 3 / 2);
    EXPECT_LE(LargestStep(out), LargestStep(truth) * 3 / 2);
}

TEST_F(PacketLossConcealerTest, LongLossFadesToSilenceAt60ms) {
    const std::vector<int16_t> out = ConcealAfter(40, 8);
    std::vector<double> energy;
    for (int32_t b = 0; b < 8; ++b) energy.push_back(Energy(out.data() + b * kBlock, kBlock));
    EXPECT_GT(energy[0], 1e6);
    for (int32_t b = 2; b < 6; ++b) EXPECT_LT(energy[b], energy[b - 1]) << "block " << b;
    EXPECT_EQ(energy[6], 0.0);
    EXPECT_EQ(energy[7], 0.0);
}

TEST_F(PacketLossConcealerTest, FirstGoodBlockIsMergedWithoutAClick) {
    const int32_t heard = 40;
    const std::vector<int16_t> out = ConcealAfter(heard, 2);
    std::vector<int16_t> good(truth.begin() + (heard + 2) * kBlock,
                              truth.begin() + (heard + 3) * kBlock);
    const std::vector<int16_t> original = good;
    concealer.Receive(good.data(), kBlock);
    EXPECT_LE(std::abs(good[0] - out.back()), LargestStep(truth) * 3 / 2);
    EXPECT_LE(LargestStep(good), LargestStep(truth) * 3 / 2);
    // The overlap after 20 ms is a quarter period plus 4 ms, at most 62 samples.
    for (int32_t i = 64; i < kBlock; ++i) ASSERT_EQ(good[i], original[i]) << i;
}

TEST_F(PacketLossConcealerTest, CountMustBeWholeBlocks) {
    int16_t out[3 * kBlock] = {};
    for (int32_t bad : {0, 79, 100, -80}) {
        int32_t count = bad;
        EXPECT_EQ(concealer.Conceal(&count, out), -1) << bad;
        EXPECT_EQ(count, bad);
    }
    int32_t count = 3 * kBlock;
    EXPECT_EQ(concealer.Conceal(&count, out), 0);
    EXPECT_EQ(count, 0);
}

// Through the codecs that use it: the concealed frame resembles what the decoder
// would have produced had the packet arrived.
class CodecConcealmentTest : public testing::TestWithParam<CodecId> {};

TEST_P(CodecConcealmentTest, ConcealedFrameResemblesTheLostOne) {
    auto sender = CreateAudioCodec(GetParam());
    auto receiver = CreateAudioCodec(GetParam());
    auto reference = CreateAudioCodec(GetParam());
    const std::vector<int16_t> voice = Vowel(60 * 160);
    const int32_t frame = 160;
    std::vector<int16_t> lost(frame), concealed(frame);
    for (int32_t f = 0; f < 40; ++f) {
        uint8_t packet[400];
        int32_t count = frame;
        int32_t room = sizeof packet;
        ASSERT_EQ(sender->Encode(&count, voice.data() + f * frame, &room, packet), 0);
        int32_t length = static_cast<int32_t>(sizeof packet) - room;
        std::vector<int16_t> pcm(frame);
        int32_t pcmRoom = frame;
        ASSERT_EQ(reference->Decode(&length, packet, &pcmRoom, (f == 39 ? lost : pcm).data()), 0);
        if (f == 39) break;
        length = static_cast<int32_t>(sizeof packet) - room;
        pcmRoom = frame;
        ASSERT_EQ(receiver->Decode(&length, packet, &pcmRoom, pcm.data()), 0);
    }
    int32_t count = frame;
    ASSERT_EQ(receiver->Conceal(&count, concealed.data()), 0);
    EXPECT_EQ(count, 0);
    const double correlation = Correlation(concealed.data(), lost.data(), frame);
    RecordProperty("correlation", std::to_string(correlation));
    EXPECT_GT(correlation, 0.8);
    EXPECT_GT(Energy(concealed.data(), kBlock), 0.5 * Energy(lost.data(), kBlock));
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodecConcealmentTest,
                         testing::Values(CodecId::Ulaw, CodecId::Alaw, CodecId::Gsm, CodecId::G729),
                         [](const testing::TestParamInfo<CodecId>& param) {
                             return "Id" + std::to_string(static_cast<int>(param.param));
                         });

// Real speech with every seventh 20 ms packet lost, through u-law: the first
// 10 ms of each concealed frame, before the fade, must be closer to the lost
// audio than silence would be, and must not click where it starts. (Over the
// whole frame the gain is smaller: speech drifts from its last period.)
TEST(SpeechConcealmentTest, ConcealmentBeatsSilenceOnSpeech) {
    std::string why;
    const auto speech = RingovaTest::SpeechAt8kHz(&why);
    if (!speech) GTEST_SKIP() << "no speech sample: " << why;
    auto codec = CreateAudioCodec(CodecId::Ulaw);
    constexpr int32_t kFrame = 160;
    double lostEnergy = 0.0;
    double errorEnergy = 0.0;
    double firstLostEnergy = 0.0;
    double firstErrorEnergy = 0.0;
    double boundaryStep = 0.0;
    double ordinaryStep = 0.0;
    int lostFrames = 0;
    int16_t previous = 0;
    for (size_t start = 0; start + kFrame <= speech->size(); start += kFrame) {
        const int16_t* truth = speech->data() + start;
        std::vector<int16_t> out(kFrame);
        const int32_t frameIndex = static_cast<int32_t>(start / kFrame);
        if (frameIndex % 7 == 6 && Energy(truth, kFrame) > 1e5) {
            int32_t count = kFrame;
            ASSERT_EQ(codec->Conceal(&count, out.data()), 0);
            for (int32_t i = 0; i < kFrame; ++i) {
                const double e = static_cast<double>(out[i]) - truth[i];
                const double t = static_cast<double>(truth[i]) * truth[i];
                errorEnergy += e * e;
                lostEnergy += t;
                if (i < kFrame / 2) {
                    firstErrorEnergy += e * e;
                    firstLostEnergy += t;
                }
            }
            boundaryStep += std::abs(out[0] - previous);
            ordinaryStep += std::abs(truth[0] - truth[-1]);
            ++lostFrames;
        } else {
            uint8_t packet[kFrame];
            int32_t count = kFrame;
            int32_t room = kFrame;
            ASSERT_EQ(codec->Encode(&count, truth, &room, packet), 0);
            int32_t length = kFrame;
            room = kFrame;
            ASSERT_EQ(codec->Decode(&length, packet, &room, out.data()), 0);
        }
        previous = out.back();
    }
    ASSERT_GT(lostFrames, 10);
    const double gainOverSilence = 10.0 * std::log10(lostEnergy / errorEnergy);
    const double firstGain = 10.0 * std::log10(firstLostEnergy / firstErrorEnergy);
    RecordProperty("gain_over_silence_db", std::to_string(gainOverSilence));
    RecordProperty("first_10ms_gain_over_silence_db", std::to_string(firstGain));
    RecordProperty("boundary_step", std::to_string(boundaryStep / lostFrames));
    RecordProperty("ordinary_step", std::to_string(ordinaryStep / lostFrames));
    std::cout << lostFrames << " lost frames: concealment is " << firstGain
              << " dB closer than silence over the first 10 ms, " << gainOverSilence
              << " dB over the frame; mean step at the loss " << boundaryStep / lostFrames
              << " against " << ordinaryStep / lostFrames << " in the real audio\n";
    EXPECT_GT(firstGain, 0.5);
    EXPECT_LT(boundaryStep, 2.0 * ordinaryStep);
}

}  // namespace
}  // namespace CrvMedia
