// Every codec's Decode (and Conceal between packets) on arbitrary packets. The
// output buffers are exactly as large as the room given, so AddressSanitizer
// catches any write past it. The codecs live across inputs, as they do across a
// call's packets; making them anew for every input cost most of the time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "media/create_audio_codec.h"

namespace {

constexpr CrvMedia::CodecId kCodecs[] = {
    CrvMedia::CodecId::Ulaw,       CrvMedia::CodecId::Alaw,   CrvMedia::CodecId::Gsm,
    CrvMedia::CodecId::G729,       CrvMedia::CodecId::Speex,  CrvMedia::CodecId::SpeexWide,
    CrvMedia::CodecId::SpeexUltra, CrvMedia::CodecId::Ilbc30, CrvMedia::CodecId::Ilbc20};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static std::unique_ptr<CrvMedia::AudioCodec> codecs[std::size(kCodecs)];
    auto& codec = codecs[data[0] % std::size(kCodecs)];
    if (!codec) codec = CrvMedia::CreateAudioCodec(kCodecs[data[0] % std::size(kCodecs)]);
    size_t at = 1;
    // Each packet: one byte of length, one of room (in units of 16 samples), the payload.
    while (at + 2 <= size) {
        const size_t length = std::min<size_t>(data[at], size - at - 2);
        const uint8_t roomByte = data[at + 1];
        const int32_t room = roomByte * 16;
        const uint8_t* packet = data + at + 2;
        at += 2 + length;
        // new[] of zero elements still gives a distinct pointer that ASan guards.
        std::unique_ptr<uint8_t[]> input(new uint8_t[length]);
        std::copy(packet, packet + length, input.get());
        std::unique_ptr<int16_t[]> pcm(new int16_t[room]);
        int32_t inputLeft = static_cast<int32_t>(length);
        int32_t roomLeft = room;
        const int result = codec->Decode(&inputLeft, input.get(), &roomLeft, pcm.get());
        if (result != 0 && result != -1) std::abort();
        if (inputLeft < 0 || inputLeft > static_cast<int32_t>(length)) std::abort();
        if (roomLeft < 0 || roomLeft > room) std::abort();
        if ((roomByte & 1) != 0) {
            // Whole 80-sample blocks mostly, any count sometimes.
            const int32_t count0 = (roomByte & 2) != 0 ? room : room - room % 80;
            int32_t count = count0;
            std::unique_ptr<int16_t[]> concealed(new int16_t[count0]);
            codec->Conceal(&count, concealed.get());
            if (count < 0 || count > count0) std::abort();
        }
    }
    return 0;
}
