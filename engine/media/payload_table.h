#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "media/codec_id.h"

namespace CrvMedia {

// Wire properties of one codec identifier.
struct PayloadTableEntry {
    uint8_t payloadType;       // RTP payload type
    const char* encodingName;  // SDP encoding name; empty for the placeholder row
    uint32_t clockRate;        // Hz
    uint16_t packetTime;       // ms of audio per RTP packet; 0 = never packetised
    uint8_t dynamic;           // 1 when the payload type is negotiated dynamically
};

inline constexpr std::size_t kPayloadTableSize = static_cast<std::size_t>(CodecId::Count);

// Indexed by CodecId (0..30). Immutable; any thread may read it.
extern const std::array<PayloadTableEntry, kPayloadTableSize> PayloadTable;

// The row for an identifier, or nullptr outside 0..30.
const PayloadTableEntry* FindPayloadEntry(CodecId id);

}  // namespace CrvMedia
