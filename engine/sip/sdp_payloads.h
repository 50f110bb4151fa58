#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// What SDP needs to know of a codec: its RTP payload type, encoding name and
// clock rate, looked up by codec id (0..30) in the media layer's payload
// table. This is the one place where the SIP layer reads that table.
struct SdpPayload {
    std::uint8_t payloadType;
    std::string_view encodingName;
    std::uint32_t clockRate;
};

class SdpPayloads {
  public:
    static constexpr int kTelephoneEvent = 29;
    static constexpr int kNoCodec = 255;

    // The entry of a codec id, or nothing for an id outside the table.
    static std::optional<SdpPayload> ForCodec(int codecId);

    // The first codec id (0..30) whose encoding name equals `name` without
    // regard to case, or kNoCodec.
    static int CodecForEncodingName(std::string_view name);
};
