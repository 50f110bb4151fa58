#include "iax_frame.h"

#include <bit>

#include "iax_protocol.h"

namespace Iax {

namespace {

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace

bool CompressSubclass(std::uint32_t subclass, std::uint8_t& wire) {
    if (subclass < 0x80) {
        wire = static_cast<std::uint8_t>(subclass);
        return true;
    }
    if (!std::has_single_bit(subclass)) return false;
    wire = static_cast<std::uint8_t>(0x80 | std::countr_zero(subclass));
    return true;
}

bool UncompressSubclass(std::uint8_t wire, std::uint32_t& subclass) {
    if ((wire & 0x80) == 0) {
        subclass = wire;
        return true;
    }
    const unsigned exponent = wire & 0x7f;
    if (exponent > 31) return false;
    subclass = std::uint32_t{1} << exponent;
    return true;
}

ParsedFrame ParseFrame(std::span<const std::uint8_t> datagram) {
    ParsedFrame frame;
    if (datagram.size() < kMiniHeaderBytes || datagram.size() > kMaxDatagramBytes) return frame;
    const std::uint16_t first = Read16(datagram, 0);
    if ((first & 0x8000) == 0) {
        // A zero call number marks a meta frame (trunk or video), which the
        // layer does not take part in.
        if (first == 0) {
            frame.kind = ParsedFrame::kMeta;
            return frame;
        }
        frame.kind = ParsedFrame::kMini;
        frame.sourceCall = first;
        frame.miniTimestamp = Read16(datagram, 2);
        frame.payload = datagram.subspan(kMiniHeaderBytes);
        return frame;
    }
    if (datagram.size() < kFullHeaderBytes) return frame;
    FullFrameHeader& header = frame.full;
    header.sourceCall = first & 0x7fff;
    const std::uint16_t second = Read16(datagram, 2);
    header.retransmitted = (second & 0x8000) != 0;
    header.destinationCall = second & 0x7fff;
    header.timestamp = std::uint32_t{Read16(datagram, 4)} << 16 | Read16(datagram, 6);
    header.outSequence = datagram[8];
    header.inSequence = datagram[9];
    header.type = datagram[10];
    if (header.sourceCall == 0 || !UncompressSubclass(datagram[11], header.subclass)) return frame;
    frame.kind = ParsedFrame::kFull;
    frame.sourceCall = header.sourceCall;
    frame.payload = datagram.subspan(kFullHeaderBytes);
    return frame;
}

std::vector<std::uint8_t> EncodeFullFrame(const FullFrameHeader& header,
                                          std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out;
    out.reserve(kFullHeaderBytes + payload.size());
    std::uint8_t wireSubclass = 0;
    if (!CompressSubclass(header.subclass, wireSubclass)) return out;
    Put16(out, static_cast<std::uint16_t>(0x8000 | (header.sourceCall & 0x7fff)));
    Put16(out, static_cast<std::uint16_t>((header.retransmitted ? 0x8000 : 0) |
                                          (header.destinationCall & 0x7fff)));
    Put16(out, static_cast<std::uint16_t>(header.timestamp >> 16));
    Put16(out, static_cast<std::uint16_t>(header.timestamp));
    out.push_back(header.outSequence);
    out.push_back(header.inSequence);
    out.push_back(header.type);
    out.push_back(wireSubclass);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<std::uint8_t> EncodeMiniFrame(std::uint16_t sourceCall, std::uint16_t timestamp,
                                          std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out;
    out.reserve(kMiniHeaderBytes + payload.size());
    Put16(out, sourceCall & 0x7fff);
    Put16(out, timestamp);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

void MarkRetransmitted(std::vector<std::uint8_t>& frame) {
    if (frame.size() >= kFullHeaderBytes) frame[2] |= 0x80;
}

}  // namespace Iax
