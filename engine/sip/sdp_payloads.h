#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What SDP needs to know of a codec: its RTP payload type, encoding name,
// clock rate and format parameters, looked up by codec id (0..30) in the
// media layer's payload table. This is the one place where the SIP layer
// reads that table.
struct SdpPayload {
    std::uint8_t payloadType;
    std::string_view encodingName;
    std::uint32_t clockRate;
    std::string parameters;  // a=fmtp text, empty when the codec needs none
};

class SdpPayloads {
  public:
    static constexpr int kTelephoneEvent = 29;
    static constexpr int kNoCodec = 255;

    // The entry of a codec id, or nothing for an id outside the table.
    static std::optional<SdpPayload> ForCodec(int codecId);

    // The codec id (0..30) of a format by its encoding name, compared without
    // regard to case, and its a=fmtp text; kNoCodec when none fits. The name
    // alone picks the first entry of that name (so "speex" at any rate is the
    // first speex entry), except for iLBC, whose two entries differ only in
    // their "mode" parameter: a missing mode means 30 ms, and a mode that is
    // neither 20 nor 30 fits no entry.
    static int CodecFor(std::string_view encodingName, std::string_view parameters);
};
