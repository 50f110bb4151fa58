// One datagram through the IAX2 frame parser, the information element parser
// and the frame decryption of both frame kinds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "iax_authentication.h"
#include "iax_cipher.h"
#include "iax_frame.h"
#include "iax_ies.h"

namespace {

Iax::Cipher& Decryptor() {
    static Iax::Cipher cipher;
    static const bool keyed = cipher.SetDecryptKey(Iax::EncryptionKey("challenge", "secret"));
    if (!keyed) __builtin_trap();
    return cipher;
}

void Parse(std::span<const std::uint8_t> datagram) {
    const Iax::ParsedFrame frame = Iax::ParseFrame(datagram);
    if (frame.kind == Iax::ParsedFrame::kInvalid) return;
    // The payload must lie inside the datagram.
    if (!frame.payload.empty() &&
        (frame.payload.data() < datagram.data() ||
         frame.payload.data() + frame.payload.size() > datagram.data() + datagram.size())) {
        __builtin_trap();
    }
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
    std::vector<std::uint8_t> plain;
    for (const bool full : {true, false}) {
        if (Decryptor().Decrypt(datagram, full ? 4 : 2, full ? 8 : 2, plain)) Parse(plain);
    }
    return 0;
}
