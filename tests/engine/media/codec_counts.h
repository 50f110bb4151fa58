#pragma once

// Counted encode and decode calls with guard bytes behind the room, shared by
// the codec tests: a codec that writes past the room it was given fails them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "media/audio_codec.h"

namespace RingovaTest {

using CrvMedia::AudioCodec;

inline std::vector<int16_t> Tone(int32_t samples) {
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

inline Counts Encode(AudioCodec& codec, const std::vector<int16_t>& pcm, int32_t count,
                     int32_t room, std::vector<uint8_t>& out) {
    out.assign(room + 8, 0xEE);
    Counts counts{0, count, room};
    counts.result = codec.Encode(&counts.inputLeft, pcm.data(), &counts.roomLeft, out.data());
    for (int32_t i = room; i < room + 8; ++i) EXPECT_EQ(out[i], 0xEE) << "written past the room";
    return counts;
}

inline Counts Decode(AudioCodec& codec, const std::vector<uint8_t>& in, int32_t length,
                     int32_t room, std::vector<int16_t>& out) {
    out.assign(room + 8, 0x7777);
    Counts counts{0, length, room};
    counts.result = codec.Decode(&counts.inputLeft, in.data(), &counts.roomLeft, out.data());
    for (int32_t i = room; i < room + 8; ++i) EXPECT_EQ(out[i], 0x7777) << "written past the room";
    return counts;
}

}  // namespace RingovaTest
