#include "media/g711_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "media/codec_alaw.h"
#include "media/codec_ulaw.h"

namespace CrvMedia {
namespace {

uint8_t EncodeOne(AudioCodec& codec, int16_t sample) {
    uint8_t code = 0;
    int32_t count = 1;
    int32_t room = 1;
    EXPECT_EQ(codec.Encode(&count, &sample, &room, &code), 0);
    return code;
}

int16_t DecodeOne(AudioCodec& codec, uint8_t code) {
    int16_t sample = 0;
    int32_t length = 1;
    int32_t room = 1;
    EXPECT_EQ(codec.Decode(&length, &code, &room, &sample), 0);
    return sample;
}

TEST(CodecUlawTest, EncodesTheClassicCodes) {
    CodecUlaw codec;
    EXPECT_EQ(EncodeOne(codec, 0), 0xFF);
    // The loudest negative samples would give the all-zero code.
    EXPECT_EQ(EncodeOne(codec, -32768), 0x02);
    EXPECT_EQ(EncodeOne(codec, -32635), 0x02);
    EXPECT_EQ(EncodeOne(codec, 32767), 0x80);
    for (int sample = -32768; sample <= 32767; ++sample) {
        ASSERT_NE(EncodeOne(codec, static_cast<int16_t>(sample)), 0x00) << sample;
    }
}

TEST(CodecUlawTest, DecodesTheSegmentTable) {
    CodecUlaw codec;
    EXPECT_EQ(DecodeOne(codec, 0xFF), 0);
    EXPECT_EQ(DecodeOne(codec, 0x7F), 0);
    EXPECT_EQ(DecodeOne(codec, 0x80), 32124);
    EXPECT_EQ(DecodeOne(codec, 0x00), -32124);
    EXPECT_EQ(DecodeOne(codec, 0xEF), 132);  // m = 0x10: first step of segment 1
    EXPECT_EQ(DecodeOne(codec, 0xFE), 8);
}

TEST(CodecAlawTest, DecodesTheSegmentTable) {
    CodecAlaw codec;
    EXPECT_EQ(DecodeOne(codec, 0xD5), 0);
    EXPECT_EQ(DecodeOne(codec, 0x55), 0);
    EXPECT_EQ(DecodeOne(codec, 0xD4), 16);
    EXPECT_EQ(DecodeOne(codec, 0xAA), 31744);
    EXPECT_EQ(DecodeOne(codec, 0x2A), -31744);
    for (int code = 0; code < 256; ++code) {
        const int16_t sample = DecodeOne(codec, static_cast<uint8_t>(code));
        ASSERT_EQ(sample % 2, 0) << "code " << code;
        // Flipping the sign bit mirrors the value.
        ASSERT_EQ(DecodeOne(codec, static_cast<uint8_t>(code ^ 0x80)), -sample) << "code " << code;
    }
}

TEST(CodecAlawTest, EncodesTheExtremes) {
    CodecAlaw codec;
    EXPECT_EQ(EncodeOne(codec, 0), 0xD5);
    EXPECT_EQ(EncodeOne(codec, -1), 0x55);
    EXPECT_EQ(EncodeOne(codec, 32767), 0xAA);
    EXPECT_EQ(EncodeOne(codec, -32768), 0x2A);
}

// Every 16-bit sample through encode and decode: the error stays within one
// quantisation step of the sample's segment, the sign survives, and larger
// inputs never decode smaller.
struct LawCase {
    const char* name;
    std::unique_ptr<G711Codec> (*make)();
    int (*bound)(int magnitude);
    bool substitutesZero;
};

class G711RoundTripTest : public testing::TestWithParam<LawCase> {};

TEST_P(G711RoundTripTest, ErrorStaysWithinOneStepForAllInputs) {
    auto codec = GetParam().make();
    std::vector<int16_t> input(65536);
    for (int i = 0; i < 65536; ++i) input[i] = static_cast<int16_t>(i - 32768);
    std::vector<uint8_t> codes(65536);
    std::vector<int16_t> output(65536);
    int32_t count = 65536;
    int32_t room = 65536;
    ASSERT_EQ(codec->Encode(&count, input.data(), &room, codes.data()), 0);
    ASSERT_EQ(count, 0);
    int32_t length = 65536;
    room = 65536;
    ASSERT_EQ(codec->Decode(&length, codes.data(), &room, output.data()), 0);
    ASSERT_EQ(length, 0);
    int worst = 0;
    int previous = -32768;
    for (int i = 0; i < 65536; ++i) {
        const int x = input[i];
        const int y = output[i];
        const int error = std::abs(x - y);
        // Samples whose code would be 0x00 are sent as 0x02, a step less loud.
        if (codes[i] == 0x02 && GetParam().substitutesZero) continue;
        ASSERT_GE(y, previous) << "sample " << x;
        previous = y;
        worst = std::max(worst, error);
        ASSERT_LE(error, GetParam().bound(std::abs(x))) << "sample " << x << " decoded " << y;
        ASSERT_FALSE((x > 0 && y < 0) || (x < 0 && y > 0)) << "sample " << x;
    }
    RecordProperty("worst_error", worst);
}

INSTANTIATE_TEST_SUITE_P(
    Laws, G711RoundTripTest,
    testing::Values(
        // mu-law: steps of (|x| + 132) / 16 in segment terms, plus the 2 bits the
        // encode table drops; clipping at 32635 stays inside that too.
        LawCase{"Ulaw", [] { return std::unique_ptr<G711Codec>(new CodecUlaw); },
                [](int magnitude) { return (magnitude + 132) / 16 + 4; }, true},
        // A-law: steps of 16 up to 511, then |x| / 16; the negative side is
        // offset by one 13-bit unit (8).
        LawCase{"Alaw", [] { return std::unique_ptr<G711Codec>(new CodecAlaw); },
                [](int magnitude) { return std::max(16, magnitude / 16) + 8; }, false}),
    [](const testing::TestParamInfo<LawCase>& param) { return param.param.name; });

TEST(G711CodecTest, CountsStopAtTheSmallerSide) {
    CodecUlaw codec;
    const int16_t pcm[10] = {100, -100, 2000, -2000, 0, 1, 2, 3, 4, 5};
    uint8_t out[10] = {};
    int32_t count = 10;
    int32_t room = 6;
    ASSERT_EQ(codec.Encode(&count, pcm, &room, out), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(room, 0);
    int16_t decoded[4] = {7, 7, 7, 7};
    int32_t length = 3;
    room = 4;
    ASSERT_EQ(codec.Decode(&length, out, &room, decoded), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(room, 1);
    EXPECT_EQ(decoded[3], 7);
}

}  // namespace
}  // namespace CrvMedia
