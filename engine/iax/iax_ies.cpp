#include "iax_ies.h"

#include <algorithm>
#include <cstring>

#include "iax_log.h"

namespace Iax {

namespace {

// Size of a fixed-size element's value; -1 for a variable one.
struct IeDefinition {
    std::uint8_t id;
    const char* name;
    int size;
};

constexpr int kVariable = -1;

constexpr IeDefinition kDefinitions[] = {
    {kIeCalledNumber, "called number", kVariable},
    {kIeCallingNumber, "calling number", kVariable},
    {kIeCallingAni, "calling ani", kVariable},
    {kIeCallingName, "calling name", kVariable},
    {kIeCalledContext, "called context", kVariable},
    {kIeUsername, "username", kVariable},
    {kIePassword, "password", kVariable},
    {kIeCapability, "capability", 4},
    {kIeFormat, "format", 4},
    {kIeLanguage, "language", kVariable},
    {kIeVersion, "version", 2},
    {kIeAdsiCpe, "adsicpe", 2},
    {kIeDnid, "dnid", kVariable},
    {kIeAuthMethods, "authmethods", 2},
    {kIeChallenge, "challenge", kVariable},
    {kIeMd5Result, "md5 result", kVariable},
    {kIeRsaResult, "rsa result", kVariable},
    {kIeApparentAddress, "apparent address", 16},
    {kIeRefresh, "refresh", 2},
    {kIeDialplanStatus, "dialplan status", 2},
    {kIeCallNumber, "call number", 2},
    {kIeCause, "cause", kVariable},
    {kIeIaxUnknown, "iax unknown", 1},
    {kIeMessageCount, "message count", 2},
    {kIeAutoAnswer, "auto answer", 0},
    {kIeMusicOnHold, "music on hold", kVariable},
    {kIeTransferId, "transfer id", 4},
    {kIeRdnis, "rdnis", kVariable},
    {kIeProvisioning, "provisioning", kVariable},
    {kIeAesProvisioning, "aes provisioning", kVariable},
    {kIeDateTime, "date time", 4},
    {kIeDeviceType, "device type", kVariable},
    {kIeServiceIdent, "service ident", 6},
    {kIeFirmwareVersion, "firmware version", 2},
    {kIeFirmwareBlockDesc, "firmware block description", 4},
    {kIeFirmwareBlockData, "firmware block data", kVariable},
    {kIeProvisioningVersion, "provisioning version", 4},
    {kIeCallingPresentation, "calling presentation", 1},
    {kIeCallingTon, "calling type of number", 1},
    {kIeCallingTns, "calling transit network", 2},
    {kIeSamplingRate, "sampling rate", 2},
    {kIeCauseCode, "cause code", 1},
    {kIeEncryption, "encryption", 2},
    {kIeEncryptionKey, "encryption key", kVariable},
    {kIeCodecPrefs, "codec preferences", kVariable},
    {kIeRrJitter, "received jitter", 4},
    {kIeRrLoss, "received loss", 4},
    {kIeRrPackets, "received packets", 4},
    {kIeRrDelay, "received delay", 2},
    {kIeRrDropped, "received dropped", 4},
    {kIeRrOutOfOrder, "received out of order", 4},
    {kIeVariable, "variable", kVariable},
    {kIeOspToken, "osp token", kVariable},
    {kIeCallToken, "call token", kVariable},
};

const IeDefinition* Find(std::uint8_t id) {
    for (const IeDefinition& definition : kDefinitions) {
        if (definition.id == id) return &definition;
    }
    return nullptr;
}

}  // namespace

const char* IeName(std::uint8_t id) {
    const IeDefinition* definition = Find(id);
    return definition ? definition->name : "unknown";
}

bool Ies::Parse(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 2) return false;
        const std::uint8_t id = bytes[at];
        const std::size_t length = bytes[at + 1];
        if (bytes.size() - at - 2 < length) return false;
        const auto value = bytes.subspan(at + 2, length);
        at += 2 + length;
        const IeDefinition* definition = Find(id);
        if (definition && definition->size != kVariable &&
            static_cast<std::size_t>(definition->size) != length) {
            Log("Expecting %s to be %d bytes long but was %zu\n", definition->name,
                definition->size, length);
            continue;
        }
        values_[id].emplace(value.begin(), value.end());
    }
    return true;
}

std::string Ies::String(IeId id) const {
    const auto& value = values_[id];
    return value ? std::string(value->begin(), value->end()) : std::string();
}

std::uint32_t Ies::Number(IeId id, std::uint32_t fallback) const {
    const auto& value = values_[id];
    if (!value || value->empty() || value->size() > 4) return fallback;
    std::uint32_t number = 0;
    for (const std::uint8_t byte : *value) number = number << 8 | byte;
    return number;
}

std::optional<sockaddr_in> Ies::Address(IeId id) const {
    const auto& value = values_[id];
    if (!value || value->size() != 16) return std::nullopt;
    // The family has been seen in either byte order; only IPv4 is taken.
    const std::uint8_t* raw = value->data();
    if (!((raw[0] == 2 && raw[1] == 0) || (raw[0] == 0 && raw[1] == 2))) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    std::memcpy(&address.sin_port, raw + 2, 2);
    std::memcpy(&address.sin_addr, raw + 4, 4);
    return address;
}

const std::vector<std::uint8_t>* Ies::Bytes(IeId id) const {
    const auto& value = values_[id];
    return value ? &*value : nullptr;
}

IeWriter& IeWriter::Append(const IeWriter& other) {
    data_.insert(data_.end(), other.data_.begin(), other.data_.end());
    return *this;
}

IeWriter& IeWriter::Bytes(IeId id, std::span<const std::uint8_t> value) {
    const std::size_t length = std::min<std::size_t>(value.size(), 255);
    data_.push_back(id);
    data_.push_back(static_cast<std::uint8_t>(length));
    data_.insert(data_.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(length));
    return *this;
}

IeWriter& IeWriter::String(IeId id, const std::string& value) {
    return Bytes(id, {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
}

IeWriter& IeWriter::U8(IeId id, std::uint8_t value) {
    return Bytes(id, {&value, 1});
}

IeWriter& IeWriter::U16(IeId id, std::uint16_t value) {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value >> 8),
                                  static_cast<std::uint8_t>(value)};
    return Bytes(id, bytes);
}

IeWriter& IeWriter::U32(IeId id, std::uint32_t value) {
    const std::uint8_t bytes[] = {
        static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return Bytes(id, bytes);
}

IeWriter& IeWriter::Empty(IeId id) {
    return Bytes(id, {});
}

IeWriter& IeWriter::Address(IeId id, const sockaddr_in& address) {
    // Laid out as a socket address of the sending host's byte order for the
    // family, as peers expect, with the port and address in network order.
    std::uint8_t bytes[16] = {2, 0};
    std::memcpy(bytes + 2, &address.sin_port, 2);
    std::memcpy(bytes + 4, &address.sin_addr, 4);
    return Bytes(id, bytes);
}

}  // namespace Iax
