#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The two frame formats on the wire. Parsing only looks at bytes inside the
// datagram: anything short, oversized or contradictory comes back as kInvalid,
// and the payload span always lies inside the input.
namespace Iax {

struct FullFrameHeader {
    std::uint16_t sourceCall = 0;
    std::uint16_t destinationCall = 0;
    bool retransmitted = false;
    std::uint32_t timestamp = 0;
    std::uint8_t outSequence = 0;
    std::uint8_t inSequence = 0;
    std::uint8_t type = 0;
    std::uint32_t subclass = 0;
};

struct ParsedFrame {
    enum Kind { kInvalid, kFull, kMini, kMeta } kind = kInvalid;
    FullFrameHeader full;             // kFull
    std::uint16_t sourceCall = 0;     // kFull and kMini
    std::uint16_t miniTimestamp = 0;  // kMini
    std::span<const std::uint8_t> payload;
};

ParsedFrame ParseFrame(std::span<const std::uint8_t> datagram);

// A full frame's header followed by its payload.
std::vector<std::uint8_t> EncodeFullFrame(const FullFrameHeader& header,
                                          std::span<const std::uint8_t> payload);
std::vector<std::uint8_t> EncodeMiniFrame(std::uint16_t sourceCall, std::uint16_t timestamp,
                                          std::span<const std::uint8_t> payload);

// Subclasses of 128 and above travel as a power of two: the C bit plus the
// bit's position. False for a value above 127 that is no power of two.
bool CompressSubclass(std::uint32_t subclass, std::uint8_t& wire);
// False for a compressed exponent that would not fit 32 bits.
bool UncompressSubclass(std::uint8_t wire, std::uint32_t& subclass);

// Sets the retransmission bit of an encoded full frame in place.
void MarkRetransmitted(std::vector<std::uint8_t>& frame);

}  // namespace Iax
