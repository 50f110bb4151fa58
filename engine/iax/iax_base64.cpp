#include "iax_base64.h"

#include <openssl/evp.h>

namespace Iax {

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    text.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return text;
}

bool Base64Decode(const std::string& text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (text.empty()) return true;
    if (text.size() % 4 != 0) return false;
    bytes.resize(text.size() / 4 * 3);
    const int written =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (written < 0) return false;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t length = static_cast<std::size_t>(written);
    for (std::size_t at = text.size(); at > 0 && text[at - 1] == '=' && length > 0; --at) --length;
    bytes.resize(length);
    return true;
}

}  // namespace Iax
