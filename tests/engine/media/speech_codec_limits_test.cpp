// Frame, room and error rules of the library-backed codecs (GSM, G.729, Speex).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "media/codec_g729ab.h"
#include "media/codec_gsm.h"
#include "media/codec_speex.h"

namespace CrvMedia {
namespace {

std::vector<int16_t> Tone(int32_t samples) {
    std::vector<int16_t> out(samples);
    for (int32_t n = 0; n < samples; ++n) {
        out[n] = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * n / 8000.0));
    }
    return out;
}

struct Counts {
    int result;
    int32_t inputLeft;
    int32_t roomLeft;
};

Counts Encode(AudioCodec& codec, const std::vector<int16_t>& pcm, int32_t count, int32_t room,
              std::vector<uint8_t>& out) {
    out.assign(room + 8, 0xEE);
    Counts counts{0, count, room};
    counts.result = codec.Encode(&counts.inputLeft, pcm.data(), &counts.roomLeft, out.data());
    for (int32_t i = room; i < room + 8; ++i) EXPECT_EQ(out[i], 0xEE) << "written past the room";
    return counts;
}

Counts Decode(AudioCodec& codec, const std::vector<uint8_t>& in, int32_t length, int32_t room,
              std::vector<int16_t>& out) {
    out.assign(room + 8, 0x7777);
    Counts counts{0, length, room};
    counts.result = codec.Decode(&counts.inputLeft, in.data(), &counts.roomLeft, out.data());
    for (int32_t i = room; i < room + 8; ++i) EXPECT_EQ(out[i], 0x7777) << "written past the room";
    return counts;
}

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
