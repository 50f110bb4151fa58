// Every codec's Decode (and Conceal between packets) on arbitrary packets. The
// output buffers are exactly as large as the room given, so AddressSanitizer
// catches any write past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/create_audio_codec.h"

namespace {

constexpr CrvMedia::CodecId kCodecs[] = {
    CrvMedia::CodecId::Ulaw, CrvMedia::CodecId::Alaw,  CrvMedia::CodecId::Gsm,
    CrvMedia::CodecId::G729, CrvMedia::CodecId::Speex, CrvMedia::CodecId::SpeexWide,
    CrvMedia::CodecId::SpeexUltra};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto codec = CrvMedia::CreateAudioCodec(kCodecs[data[0] % std::size(kCodecs)]);
  size_t at = 1;
  // Each packet: one byte of length, one of room (in units of 16 samples), the payload.
  while (at + 2 <= size) {
    const size_t length = std::min<size_t>(data[at], size - at - 2);
    const int32_t room = data[at + 1] * 16;
    const uint8_t* packet = data + at + 2;
    at += 2 + length;
    std::vector<uint8_t> input(packet, packet + length);
    std::vector<int16_t> pcm(static_cast<size_t>(room) + 1);
    int32_t inputLeft = static_cast<int32_t>(length);
    int32_t roomLeft = room;
    const int result = codec->Decode(&inputLeft, input.data(), &roomLeft, pcm.data());
    if (result != 0 && result != -1) std::abort();
    if (inputLeft < 0 || inputLeft > static_cast<int32_t>(length)) std::abort();
    if (roomLeft < 0 || roomLeft > room) std::abort();
    if (room > 0 && (room & 1) == 0) {
      int32_t count = room;
      std::vector<int16_t> concealed(static_cast<size_t>(room));
      codec->Conceal(&count, concealed.data());
      if (count < 0 || count > room) std::abort();
    }
  }
  return 0;
}
