// The iLBC decoder alone, so that a million inputs run in minutes: the first
// byte picks the mode and whether a concealed frame follows, the rest is the
// packet. Packets of any length go in; room is exactly one frame, so
// AddressSanitizer catches a write past it, and a short packet must be left
// unread.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "media/codec_ilbc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static CrvMedia::CodeciLBC codecs[2] = {CrvMedia::CodeciLBC(20), CrvMedia::CodeciLBC(30)};
    CrvMedia::CodeciLBC& codec = codecs[data[0] & 1];
    const int32_t frame = codec.FrameSamples();
    const size_t length = size - 1;
    std::unique_ptr<uint8_t[]> input(new uint8_t[length]);
    std::copy(data + 1, data + size, input.get());
    std::unique_ptr<int16_t[]> pcm(new int16_t[frame]);
    int32_t inputLeft = static_cast<int32_t>(length);
    int32_t room = frame;
    if (codec.Decode(&inputLeft, input.get(), &room, pcm.get()) != 0) std::abort();
    const int32_t frameBytes = codec.SamplesToEncodedBytes(frame);
    const int32_t expectedLeft = static_cast<int32_t>(length) >= frameBytes
                                     ? static_cast<int32_t>(length) - frameBytes
                                     : static_cast<int32_t>(length);
    if (inputLeft != expectedLeft) std::abort();
    if ((data[0] & 2) != 0) {
        int32_t count = frame;
        if (codec.Conceal(&count, pcm.get()) != 0 || count != 0) std::abort();
    }
    return 0;
}
