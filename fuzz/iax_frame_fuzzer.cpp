// One datagram through the IAX2 frame parser, the information element parser,
// the trunk frame parser and the frame decryption of both frame kinds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "iax_authentication.h"
#include "iax_cipher.h"
#include "iax_frame.h"
#include "iax_ies.h"
#include "iax_trunk_frame.h"

namespace {

Iax::Cipher& Decryptor() {
    static Iax::Cipher cipher;
    static const bool keyed = cipher.SetDecryptKey(Iax::EncryptionKey("challenge", "secret"));
    if (!keyed) __builtin_trap();
    return cipher;
}

// A payload must lie inside the datagram.
void CheckInside(std::span<const std::uint8_t> payload, std::span<const std::uint8_t> datagram) {
    if (!payload.empty() && (payload.data() < datagram.data() ||
                             payload.data() + payload.size() > datagram.data() + datagram.size())) {
        __builtin_trap();
    }
}

void ParseTrunk(std::span<const std::uint8_t> datagram) {
    const auto trunk = Iax::ParseTrunkFrame(datagram);
    if (!trunk) return;
    std::size_t covered = 8;
    for (const Iax::TrunkEntry& entry : trunk->entries) {
        CheckInside(entry.payload, datagram);
        if (entry.sourceCall == 0) __builtin_trap();
        covered += (trunk->entriesHaveTimestamps ? 6 : 4) + entry.payload.size();
    }
    // The entries fill the datagram exactly.
    if (covered != datagram.size()) __builtin_trap();
}

void Parse(std::span<const std::uint8_t> datagram) {
    const Iax::ParsedFrame frame = Iax::ParseFrame(datagram);
    if (frame.kind == Iax::ParsedFrame::kInvalid) return;
    CheckInside(frame.payload, datagram);
    Iax::Ies ies;
    if (!ies.Parse(frame.payload)) return;
    (void)ies.String(Iax::kIeCalledNumber);
    (void)ies.Number(Iax::kIeFormat);
    (void)ies.Address(Iax::kIeApparentAddress);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    Parse(datagram);
    ParseTrunk(datagram);
    std::vector<std::uint8_t> plain;
    for (const bool full : {true, false}) {
        if (Decryptor().Decrypt(datagram, full ? 4 : 2, full ? 8 : 2, plain)) Parse(plain);
    }
    return 0;
}
