#pragma once

#include <cstddef>
#include <cstdint>

// Numbers of the IAX2 wire protocol: frame types, subclasses, information
// element identifiers and authentication method bits.
namespace Iax {

constexpr std::uint16_t kDefaultPort = 4569;
constexpr std::uint16_t kMaxCallNumber = 32767;
constexpr std::size_t kFullHeaderBytes = 12;
constexpr std::size_t kMiniHeaderBytes = 4;
// Nothing the layer sends or accepts is larger; a bigger datagram is dropped.
constexpr std::size_t kMaxDatagramBytes = 4096;

enum FrameType : std::uint8_t {
    kDtmfEnd = 0x01,
    kVoice = 0x02,
    kVideo = 0x03,
    kControl = 0x04,
    kNull = 0x05,
    kIaxControl = 0x06,
    kText = 0x07,
    kImage = 0x08,
    kHtml = 0x09,
    kComfortNoise = 0x0a,
    kDtmfBegin = 0x0c,
};

enum ControlSubclass : std::uint8_t {
    kHangupControl = 0x01,
    kRinging = 0x03,
    kAnswer = 0x04,
    kBusy = 0x05,
    kCongestion = 0x08,
    kHold = 0x15,
    kUnhold = 0x16,
};

enum HtmlSubclass : std::uint8_t { kUrl = 0x01 };

enum IaxSubclass : std::uint8_t {
    kNew = 0x01,
    kPing = 0x02,
    kPong = 0x03,
    kAck = 0x04,
    kHangup = 0x05,
    kReject = 0x06,
    kAccept = 0x07,
    kAuthReq = 0x08,
    kAuthRep = 0x09,
    kInval = 0x0a,
    kLagRq = 0x0b,
    kLagRp = 0x0c,
    kRegReq = 0x0d,
    kRegAuth = 0x0e,
    kRegAck = 0x0f,
    kRegRej = 0x10,
    kRegRel = 0x11,
    kVnak = 0x12,
    kDpReq = 0x13,
    kDpRep = 0x14,
    kDial = 0x15,
    kTxReq = 0x16,
    kTxCnt = 0x17,
    kTxAcc = 0x18,
    kTxReady = 0x19,
    kTxRel = 0x1a,
    kTxRej = 0x1b,
    kQuelch = 0x1c,
    kUnquelch = 0x1d,
    kPoke = 0x1e,
    kMwi = 0x20,
    kUnsupport = 0x21,
    kTransfer = 0x22,
    kProvision = 0x23,
    kFwDownl = 0x24,
    kFwData = 0x25,
    // Asks the sender of a NEW or registration to send it again with the
    // token, proving that it receives at the address it sends from.
    kCallToken = 0x28,
};

enum AuthMethod : std::uint16_t { kAuthPlaintext = 1, kAuthMd5 = 2, kAuthRsa = 4 };

// The ENCRYPTION element's value for AES-128.
constexpr std::uint16_t kEncryptAes128 = 1;

// Frames that leave the peer's sequence count alone.
constexpr bool KeepsSequence(std::uint8_t type, std::uint32_t subclass) {
    return type == kIaxControl && (subclass == kAck || subclass == kInval || subclass == kTxCnt ||
                                   subclass == kTxAcc || subclass == kVnak);
}

}  // namespace Iax
