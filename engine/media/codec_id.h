#pragma once

#include <cstdint>

namespace CrvMedia {

// Codec identifiers shared with the client, which stores and shows them as plain
// integers; the values are part of the engine interface and never change.
enum class CodecId : int32_t {
    Ulaw = 0,
    Gsm = 1,
    G723 = 2,
    Dvi4_8k = 3,
    Dvi4_16k = 4,
    Lpc = 5,
    Alaw = 6,
    G722 = 7,
    L16Stereo = 8,
    L16Mono = 9,
    Qcelp = 10,
    ComfortNoise = 11,
    Mpa = 12,
    G728 = 13,
    Dvi4_11k = 14,
    Dvi4_22k = 15,
    G729 = 16,
    CelB = 17,
    Jpeg = 18,
    Nv = 19,
    H261 = 20,
    Mpv = 21,
    Mp2t = 22,
    H263 = 23,
    Speex = 24,
    SpeexWide = 25,
    SpeexUltra = 26,
    Ilbc30 = 27,
    Ilbc20 = 28,
    TelephoneEvent = 29,
    G726 = 30,
    Count = 31,
    // A Speex codec made for a clock rate it does not know; shown as "Unknown".
    Unknown = 255,
};

}  // namespace CrvMedia
