#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Information elements: the type-length-value list that follows a full
// frame's header, parsed into one slot per element id and written in order.
namespace Iax {

enum IeId : std::uint8_t {
    kIeCalledNumber = 0x01,
    kIeCallingNumber = 0x02,
    kIeCallingAni = 0x03,
    kIeCallingName = 0x04,
    kIeCalledContext = 0x05,
    kIeUsername = 0x06,
    kIePassword = 0x07,
    kIeCapability = 0x08,
    kIeFormat = 0x09,
    kIeLanguage = 0x0a,
    kIeVersion = 0x0b,
    kIeAdsiCpe = 0x0c,
    kIeDnid = 0x0d,
    kIeAuthMethods = 0x0e,
    kIeChallenge = 0x0f,
    kIeMd5Result = 0x10,
    kIeRsaResult = 0x11,
    kIeApparentAddress = 0x12,
    kIeRefresh = 0x13,
    kIeDialplanStatus = 0x14,
    kIeCallNumber = 0x15,
    kIeCause = 0x16,
    kIeIaxUnknown = 0x17,
    kIeMessageCount = 0x18,
    kIeAutoAnswer = 0x19,
    kIeMusicOnHold = 0x1a,
    kIeTransferId = 0x1b,
    kIeRdnis = 0x1c,
    kIeProvisioning = 0x1d,
    kIeAesProvisioning = 0x1e,
    kIeDateTime = 0x1f,
    kIeDeviceType = 0x20,
    kIeServiceIdent = 0x21,
    kIeFirmwareVersion = 0x22,
    kIeFirmwareBlockDesc = 0x23,
    kIeFirmwareBlockData = 0x24,
    kIeProvisioningVersion = 0x25,
    kIeCallingPresentation = 0x26,
    kIeCallingTon = 0x27,
    kIeCallingTns = 0x28,
    kIeSamplingRate = 0x29,
    kIeCauseCode = 0x2a,
    kIeEncryption = 0x2b,
    kIeEncryptionKey = 0x2c,
    kIeCodecPrefs = 0x2d,
    kIeRrJitter = 0x2e,
    kIeRrLoss = 0x2f,
    kIeRrPackets = 0x30,
    kIeRrDelay = 0x31,
    kIeRrDropped = 0x32,
    kIeRrOutOfOrder = 0x33,
    kIeVariable = 0x34,
    kIeOspToken = 0x35,
    kIeCallToken = 0x36,
};

class Ies {
  public:
    // False when an element claims more bytes than remain: the frame is
    // contradictory and must be dropped. Elements whose length does not
    // match their fixed size are skipped with a log line.
    bool Parse(std::span<const std::uint8_t> bytes);

    bool Has(IeId id) const { return values_[id].has_value(); }
    // Empty text when absent.
    std::string String(IeId id) const;
    // The fallback when absent; integers are big-endian on the wire.
    std::uint32_t Number(IeId id, std::uint32_t fallback = 0) const;
    std::optional<sockaddr_in> Address(IeId id) const;
    const std::vector<std::uint8_t>* Bytes(IeId id) const;

  private:
    std::array<std::optional<std::vector<std::uint8_t>>, 256> values_;
};

// Builds an element list; a value longer than 255 bytes is cut to 255.
class IeWriter {
  public:
    IeWriter& String(IeId id, const std::string& value);
    IeWriter& U8(IeId id, std::uint8_t value);
    IeWriter& U16(IeId id, std::uint16_t value);
    IeWriter& U32(IeId id, std::uint32_t value);
    IeWriter& Empty(IeId id);
    IeWriter& Bytes(IeId id, std::span<const std::uint8_t> value);
    IeWriter& Address(IeId id, const sockaddr_in& address);
    IeWriter& Append(const IeWriter& other);

    const std::vector<std::uint8_t>& Data() const { return data_; }

  private:
    std::vector<std::uint8_t> data_;
};

// The element's name for log lines ("refresh"), or "unknown".
const char* IeName(std::uint8_t id);

}  // namespace Iax
