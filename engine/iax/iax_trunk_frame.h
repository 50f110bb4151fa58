#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Meta trunk frames: one datagram carrying the voice of several calls
// between the same two hosts, each entry a mini frame's call number and
// payload, with the mini frame's timestamp when the trunk carries them.
namespace Iax {

struct TrunkEntry {
    std::uint16_t sourceCall = 0;
    // Present only in a trunk with timestamps.
    std::optional<std::uint16_t> timestamp;
    std::span<const std::uint8_t> payload;
};

struct TrunkFrame {
    // The trunk's own timestamp (ms), not a call's.
    std::uint32_t timestamp = 0;
    bool entriesHaveTimestamps = false;
    std::vector<TrunkEntry> entries;
};

// Nothing for a datagram that is no trunk frame (a meta video frame, another
// meta command) or whose entries do not fill it exactly: an entry header cut
// short, a length past the end, a call number 0. Every payload lies inside
// the datagram.
std::optional<TrunkFrame> ParseTrunkFrame(std::span<const std::uint8_t> datagram);

}  // namespace Iax
