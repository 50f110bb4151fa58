#include "media/codec_ilbc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "codec_counts.h"

namespace CrvMedia {
namespace {

using RingovaTest::Counts;
using RingovaTest::Decode;
using RingovaTest::Encode;
using RingovaTest::Tone;

// The reference vectors: inputs, the reference encoder's bitstreams and the
// reference decoder's output, without loss and with two loss patterns.
std::filesystem::path VectorDirectory() {
    return RINGOVA_ILBC_VECTORS;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::vector<int16_t> ReadPcm(const std::filesystem::path& path) {
    const auto bytes = ReadBytes(path);
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

struct Agreement {
    double snr = 0.0;
    int maxDifference = 0;
    double withinOne = 0.0;
};

Agreement Compare(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded) {
    double signal = 0.0;
    double noise = 0.0;
    Agreement a;
    size_t within = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        const double d = static_cast<double>(decoded[i]) - reference[i];
        signal += static_cast<double>(reference[i]) * reference[i];
        noise += d * d;
        a.maxDifference = std::max(a.maxDifference, static_cast<int>(std::fabs(d)));
        if (std::fabs(d) <= 1.0) ++within;
    }
    a.snr = noise == 0.0 ? 99.0 : 10.0 * std::log10((signal + 1.0) / noise);
    a.withinOne = static_cast<double>(within) / static_cast<double>(reference.size());
    return a;
}

bool Lost(const std::string& pattern, int frame) {
    if (pattern == "every7") return frame % 7 == 6;
    if (pattern == "burst3") return frame >= 25 && frame <= 27;
    return false;
}

struct DecoderCase {
    int milliseconds;
    const char* input;
    const char* loss;  // "" for none
    double minimumSnr;
};

class IlbcDecoderVectorTest : public testing::TestWithParam<DecoderCase> {};

// The floors are what this decoder reaches today; they catch regressions in the
// bit reading, the LSF and excitation decoding, the enhancer and the concealment.
TEST_P(IlbcDecoderVectorTest, DecodesTheReferenceBitstream) {
    const DecoderCase& c = GetParam();
    const std::string mode = std::to_string(c.milliseconds) + "ms";
    const std::string loss = c.loss[0] != '\0' ? std::string(c.loss) + "." : "";
    const auto bits = ReadBytes(VectorDirectory() / (std::string(c.input) + "." + mode + ".ilbc"));
    const auto reference =
        ReadPcm(VectorDirectory() / (std::string(c.input) + "." + mode + "." + loss + "dec.pcm"));
    if (bits.empty() || reference.empty())
        GTEST_SKIP() << "no reference vectors in " << VectorDirectory();

    CodeciLBC codec(c.milliseconds);
    const int32_t frameBytes = codec.SamplesToEncodedBytes(codec.FrameSamples());
    const int frames = static_cast<int>(bits.size()) / frameBytes;
    std::vector<int16_t> decoded(reference.size());
    for (int f = 0; f < frames; ++f) {
        int16_t* out = decoded.data() + static_cast<size_t>(f) * codec.FrameSamples();
        int32_t room = codec.FrameSamples();
        if (Lost(c.loss, f)) {
            ASSERT_EQ(codec.Conceal(&room, out), 0);
        } else {
            int32_t length = frameBytes;
            ASSERT_EQ(codec.Decode(&length, bits.data() + f * frameBytes, &room, out), 0);
            ASSERT_EQ(length, 0);
        }
        ASSERT_EQ(room, 0);
    }
    const Agreement a = Compare(reference, decoded);
    std::cout << mode << " " << c.input << " " << (c.loss[0] != '\0' ? c.loss : "no loss")
              << ": SNR " << a.snr << " dB, max difference " << a.maxDifference << ", within +-1 "
              << 100.0 * a.withinOne << " %\n";
    RecordProperty("snr_db", std::to_string(a.snr));
    // Silence decodes to a few stray +-1 samples, where a ratio says nothing.
    EXPECT_TRUE(a.snr >= c.minimumSnr || a.maxDifference <= 1) << a.snr << " dB";
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, IlbcDecoderVectorTest,
    testing::Values(
        DecoderCase{20, "speech_a", "", 44.1}, DecoderCase{20, "speech_a", "every7", 12.8},
        DecoderCase{20, "speech_a", "burst3", 43.6}, DecoderCase{20, "sweep", "", 32.2},
        DecoderCase{20, "sweep", "every7", 11.8}, DecoderCase{20, "sweep", "burst3", 27.7},
        DecoderCase{20, "silence", "every7", 60.0}, DecoderCase{30, "speech_a", "", 39.8},
        DecoderCase{30, "speech_a", "every7", 14.3}, DecoderCase{30, "speech_a", "burst3", 18.2},
        DecoderCase{30, "sweep", "", 31.1}, DecoderCase{30, "sweep", "every7", 13.4},
        DecoderCase{30, "sweep", "burst3", 26.1}, DecoderCase{30, "silence", "burst3", 60.0}),
    [](const testing::TestParamInfo<DecoderCase>& p) {
        return std::to_string(p.param.milliseconds) + "ms_" + p.param.input + "_" +
               (p.param.loss[0] != '\0' ? p.param.loss : "clean");
    });

double SnrThroughDecoder(int milliseconds, const std::vector<uint8_t>& bits,
                         const std::vector<int16_t>& input) {
    CodeciLBC codec(milliseconds);
    std::vector<int16_t> decoded(input.size());
    int32_t length = static_cast<int32_t>(bits.size());
    int32_t room = static_cast<int32_t>(decoded.size());
    EXPECT_EQ(codec.Decode(&length, bits.data(), &room, decoded.data()), 0);
    const size_t delay = milliseconds == 20 ? 40 : 80;
    double signal = 0.0;
    double noise = 0.0;
    for (size_t i = 0; i + delay < input.size(); ++i) {
        const double d = static_cast<double>(decoded[i + delay]) - input[i];
        signal += static_cast<double>(input[i]) * input[i];
        noise += d * d;
    }
    return 10.0 * std::log10(signal / noise);
}

struct EncoderCase {
    int milliseconds;
    const char* input;
    // Frames that must equal the reference encoder's bit for bit: a little below
    // today's 94, 40, 26 and 5, as float rounding may tip a near tie.
    int minimumIdentical;
};

// Through the same decoder, this encoder's bitstream must do as well as the
// reference encoder's (within 0.3 dB), and no fewer frames than today may come
// out bit for bit as the reference encoder's.
TEST(IlbcEncoderVectorTest, BitstreamDecodesAsWellAsTheReference) {
    const EncoderCase cases[] = {
        {20, "speech_a", 92}, {20, "sweep", 38}, {30, "speech_a", 24}, {30, "sweep", 4}};
    for (const EncoderCase& c : cases) {
        const std::string mode = std::to_string(c.milliseconds) + "ms";
        SCOPED_TRACE(mode + " " + c.input);
        const auto pcm = ReadPcm(VectorDirectory() / (std::string(c.input) + ".pcm"));
        const auto reference =
            ReadBytes(VectorDirectory() / (std::string(c.input) + "." + mode + ".ilbc"));
        if (pcm.empty() || reference.empty()) GTEST_SKIP() << "no reference vectors";
        CodeciLBC codec(c.milliseconds);
        std::vector<uint8_t> bits(reference.size());
        int32_t count = static_cast<int32_t>(pcm.size());
        int32_t room = static_cast<int32_t>(bits.size());
        ASSERT_EQ(codec.Encode(&count, pcm.data(), &room, bits.data()), 0);
        ASSERT_EQ(count, 0);
        ASSERT_EQ(room, 0);
        const int32_t frameBytes = codec.SamplesToEncodedBytes(codec.FrameSamples());
        int identical = 0;
        const int frames = static_cast<int>(bits.size()) / frameBytes;
        for (int f = 0; f < frames; ++f) {
            identical += std::memcmp(bits.data() + f * frameBytes,
                                     reference.data() + f * frameBytes, frameBytes) == 0;
        }
        const double mine = SnrThroughDecoder(c.milliseconds, bits, pcm);
        const double theirs = SnrThroughDecoder(c.milliseconds, reference, pcm);
        std::cout << mode << " " << c.input << ": SNR " << mine << " dB (reference bitstream "
                  << theirs << " dB), identical frames " << identical << "/" << frames << "\n";
        EXPECT_GE(mine, theirs - 0.3);
        EXPECT_GE(identical, c.minimumIdentical);
    }
}

TEST(CodeciLBCTest, WholeFramesOnlyAsRoomAllows) {
    CodeciLBC codec(20);
    const auto pcm = Tone(320);
    std::vector<uint8_t> bytes;
    Counts c = Encode(codec, pcm, 320, 76, bytes);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.inputLeft, 0);
    EXPECT_EQ(c.roomLeft, 0);
    c = Encode(codec, pcm, 320, 75, bytes);
    EXPECT_EQ(c.inputLeft, 160);
    EXPECT_EQ(c.roomLeft, 37);
    std::vector<int16_t> out;
    c = Decode(codec, bytes, 37, 160, out);  // less than a frame: nothing happens
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.inputLeft, 37);
    EXPECT_EQ(c.roomLeft, 160);
    c = Decode(codec, bytes, 38, 159, out);
    EXPECT_EQ(c.inputLeft, 38);
    EXPECT_EQ(c.roomLeft, 159);
}

// A frame the decoder must not trust is decoded as a lost one: the output equals
// what Conceal gives a decoder with the same history.
TEST(CodeciLBCTest, InvalidFramesAreDecodedAsLost) {
    struct Case {
        int milliseconds;
        int byte;
        uint8_t mask;
        uint8_t value;
        const char* what;
    };
    // The start position follows the LSF indices: 20 ms bits 20-21, 30 ms bits 40-42.
    const Case cases[] = {
        {20, 37, 0x01, 0x01, "empty-frame bit"},
        {30, 49, 0x01, 0x01, "empty-frame bit"},
        {20, 2, 0x0C, 0x00, "start position 0"},
        {30, 5, 0xE0, 0xE0, "start position 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodeciLBC sender(c.milliseconds);
        CodeciLBC decoded(c.milliseconds);
        CodeciLBC concealed(c.milliseconds);
        const int32_t frame = sender.FrameSamples();
        const int32_t frameBytes = sender.SamplesToEncodedBytes(frame);
        const auto pcm = Tone(frame * 3);
        std::vector<uint8_t> bytes;
        Encode(sender, pcm, frame * 3, frameBytes * 3, bytes);
        std::vector<int16_t> a;
        std::vector<int16_t> b;
        Decode(decoded, bytes, frameBytes * 2, frame * 2, a);
        Decode(concealed, bytes, frameBytes * 2, frame * 2, b);
        std::vector<uint8_t> bad(bytes.begin() + frameBytes * 2, bytes.begin() + frameBytes * 3);
        bad[c.byte] = static_cast<uint8_t>((bad[c.byte] & ~c.mask) | c.value);
        const Counts counts = Decode(decoded, bad, frameBytes, frame, a);
        EXPECT_EQ(counts.result, 0);
        EXPECT_EQ(counts.inputLeft, 0);
        std::vector<int16_t> lost(frame);
        int32_t count = frame;
        EXPECT_EQ(concealed.Conceal(&count, lost.data()), 0);
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(std::equal(lost.begin(), lost.end(), a.begin()));
    }
}

}  // namespace
}  // namespace CrvMedia
