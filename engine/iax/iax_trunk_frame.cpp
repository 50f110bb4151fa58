#include "iax_trunk_frame.h"

#include "iax_protocol.h"

namespace Iax {

namespace {

constexpr std::size_t kTrunkHeaderBytes = 8;
// The meta command byte with its video bit clear.
constexpr std::uint8_t kTrunkCommand = 1;
constexpr std::uint8_t kTimestampsBit = 0x01;

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace

std::optional<TrunkFrame> ParseTrunkFrame(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < kTrunkHeaderBytes || datagram.size() > kMaxDatagramBytes ||
        Read16(datagram, 0) != 0 || datagram[2] != kTrunkCommand) {
        return std::nullopt;
    }
    TrunkFrame frame;
    frame.entriesHaveTimestamps = (datagram[3] & kTimestampsBit) != 0;
    frame.timestamp = std::uint32_t{Read16(datagram, 4)} << 16 | Read16(datagram, 6);
    // With timestamps: length, call number, timestamp. Without: call
    // number, length. The top bit of the call number is reserved.
    const std::size_t entryHeader = frame.entriesHaveTimestamps ? 6 : 4;
    for (std::size_t at = kTrunkHeaderBytes; at < datagram.size();) {
        if (datagram.size() - at < entryHeader) return std::nullopt;
        TrunkEntry entry;
        std::size_t length = 0;
        if (frame.entriesHaveTimestamps) {
            length = Read16(datagram, at);
            entry.sourceCall = Read16(datagram, at + 2) & 0x7fff;
            entry.timestamp = Read16(datagram, at + 4);
        } else {
            entry.sourceCall = Read16(datagram, at) & 0x7fff;
            length = Read16(datagram, at + 2);
        }
        at += entryHeader;
        if (entry.sourceCall == 0 || length > datagram.size() - at) return std::nullopt;
        entry.payload = datagram.subspan(at, length);
        at += length;
        frame.entries.push_back(entry);
    }
    return frame;
}

}  // namespace Iax
