#include "media/codec_speex.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec_counts.h"

namespace CrvMedia {
namespace {

using RingovaTest::Counts;
using RingovaTest::Decode;
using RingovaTest::Encode;
using RingovaTest::Tone;

TEST(CodecSpeexTest, IdentifierFollowsTheRate) {
    EXPECT_EQ(CodecSpeex(8000).Id(), CodecId::Speex);
    EXPECT_EQ(CodecSpeex(16000).Id(), CodecId::SpeexWide);
    EXPECT_EQ(CodecSpeex(32000).Id(), CodecId::SpeexUltra);
    EXPECT_EQ(CodecSpeex(11025).Id(), CodecId::Unknown);
}

TEST(CodecSpeexTest, FramesOfAPacketShareOneTerminatedStream) {
    CodecSpeex encoder(8000);
    CodecSpeex decoder(8000);
    const auto pcm = Tone(480);
    std::vector<uint8_t> bytes;
    // Three 160-bit frames and the 5-bit terminator: 485 bits in 61 bytes.
    Counts c = Encode(encoder, pcm, 480, 100, bytes);
    EXPECT_EQ(c.inputLeft, 0);
    EXPECT_EQ(100 - c.roomLeft, 61);
    std::vector<int16_t> out;
    c = Decode(decoder, bytes, 61, 480, out);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.inputLeft, 0);
    EXPECT_EQ(c.roomLeft, 0);
    // Room for two frames: the third is not decoded, nothing is written past.
    CodecSpeex second(8000);
    c = Decode(second, bytes, 61, 400, out);
    EXPECT_EQ(c.roomLeft, 80);
}

TEST(CodecSpeexTest, EncodeKeepsFramesWholeWithinTheRoom) {
    CodecSpeex codec(8000);
    const auto pcm = Tone(480);
    std::vector<uint8_t> bytes;
    // 40 bytes hold one frame (165 bits) but not two (325 bits).
    Counts c = Encode(codec, pcm, 480, 40, bytes);
    EXPECT_EQ(c.inputLeft, 320);
    EXPECT_EQ(c.roomLeft, 19);
    c = Encode(codec, pcm, 480, 20, bytes);
    EXPECT_EQ(c.inputLeft, 480);
    EXPECT_EQ(c.roomLeft, 20);
}

TEST(CodecSpeexTest, EmptyPacketAndConcealGiveWholeFrames) {
    CodecSpeex codec(8000);
    const auto pcm = Tone(320);
    std::vector<uint8_t> bytes;
    Encode(codec, pcm, 320, 100, bytes);
    std::vector<int16_t> out;
    Decode(codec, bytes, 41, 320, out);
    Counts c = Decode(codec, bytes, 0, 200, out);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.roomLeft, 40);
    double energy = 0;
    for (int32_t i = 0; i < 160; ++i) energy += static_cast<double>(out[i]) * out[i];
    EXPECT_GT(energy, 0.0) << "concealment after a tone should not be silence";
    std::vector<int16_t> concealed(330, 0x7777);
    for (int32_t bad : {100, 170, 0}) {
        int32_t count = bad;
        EXPECT_EQ(codec.Conceal(&count, concealed.data()), -1);
        EXPECT_EQ(count, bad);
    }
    int32_t count = 320;
    EXPECT_EQ(codec.Conceal(&count, concealed.data()), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(concealed[320], 0x7777);
}

}  // namespace
}  // namespace CrvMedia
