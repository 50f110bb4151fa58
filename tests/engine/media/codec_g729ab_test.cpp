#include "media/codec_g729ab.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec_counts.h"

namespace CrvMedia {
namespace {

using RingovaTest::Counts;
using RingovaTest::Decode;
using RingovaTest::Encode;
using RingovaTest::Tone;

TEST(CodecG729ABTest, RefusesLessThanOneFrame) {
    CodecG729AB codec;
    const auto pcm = Tone(200);
    std::vector<uint8_t> bytes;
    struct Case {
        int32_t count, room;
        int result;
        int32_t inputLeft, roomLeft;
    };
    for (const Case& k : {Case{79, 100, -1, 79, 100}, Case{160, 9, -1, 160, 9},
                          Case{200, 100, 0, 40, 80}, Case{200, 15, 0, 120, 5}}) {
        const Counts c = Encode(codec, pcm, k.count, k.room, bytes);
        EXPECT_EQ(c.result, k.result);
        EXPECT_EQ(c.inputLeft, k.inputLeft);
        EXPECT_EQ(c.roomLeft, k.roomLeft);
    }
    Encode(codec, pcm, 160, 20, bytes);
    std::vector<int16_t> out;
    Counts c = Decode(codec, bytes, 9, 160, out);
    EXPECT_EQ(c.result, -1);
    EXPECT_EQ(c.inputLeft, 9);
    for (int32_t i = 0; i < 160; ++i) ASSERT_EQ(out[i], 0x7777) << "decode of 9 bytes wrote";
    c = Decode(codec, bytes, 20, 79, out);
    EXPECT_EQ(c.result, -1);
    c = Decode(codec, bytes, 25, 160, out);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.inputLeft, 5);
    EXPECT_EQ(c.roomLeft, 0);
}

}  // namespace
}  // namespace CrvMedia
