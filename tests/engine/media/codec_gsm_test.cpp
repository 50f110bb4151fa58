#include "media/codec_gsm.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec_counts.h"

namespace CrvMedia {
namespace {

using RingovaTest::Counts;
using RingovaTest::Decode;
using RingovaTest::Encode;
using RingovaTest::Tone;

TEST(CodecGsmTest, WholeFramesOnlyAsRoomAllows) {
    CodecGsm codec;
    const auto pcm = Tone(320);
    std::vector<uint8_t> bytes;
    Counts c = Encode(codec, pcm, 320, 66, bytes);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.inputLeft, 0);
    EXPECT_EQ(c.roomLeft, 0);
    c = Encode(codec, pcm, 320, 65, bytes);
    EXPECT_EQ(c.inputLeft, 160);
    EXPECT_EQ(c.roomLeft, 32);
    c = Encode(codec, pcm, 159, 66, bytes);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.inputLeft, 159);
    EXPECT_EQ(c.roomLeft, 66);
}

TEST(CodecGsmTest, BadFrameFailsAfterTheGoodOnes) {
    CodecGsm codec;
    const auto pcm = Tone(320);
    std::vector<uint8_t> bytes;
    Encode(codec, pcm, 320, 66, bytes);
    bytes[33] = 0x00;  // the second frame loses its 0xD signature
    std::vector<int16_t> out;
    Counts c = Decode(codec, bytes, 66, 320, out);
    EXPECT_EQ(c.result, -1);
    EXPECT_EQ(c.inputLeft, 33);
    EXPECT_EQ(c.roomLeft, 160);
    c = Decode(codec, bytes, 66, 319, out);  // room for one frame only
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.inputLeft, 33);
}

}  // namespace
}  // namespace CrvMedia
