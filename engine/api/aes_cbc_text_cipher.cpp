#include "aes_cbc_text_cipher.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace {

constexpr std::size_t kBlock = 16;

const EVP_CIPHER* cipherFor(std::int32_t keySizeIndex) {
    switch (keySizeIndex) {
        case 0:
            return EVP_aes_128_cbc();
        case 1:
            return EVP_aes_192_cbc();
        default:
            return EVP_aes_256_cbc();
    }
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct EncodeContextDeleter {
    void operator()(EVP_ENCODE_CTX* context) const { EVP_ENCODE_CTX_free(context); }
};

// Runs the whole-block input through AES-CBC without any padding of
// OpenSSL's own: the zero padding is ours.
std::vector<std::uint8_t> runCbc(const std::vector<std::uint8_t>& key, std::int32_t keySizeIndex,
                                 std::span<const std::uint8_t> input, bool encrypting) {
    const std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    const std::array<std::uint8_t, kBlock> iv{};
    if (!context ||
        EVP_CipherInit_ex(context.get(), cipherFor(keySizeIndex), nullptr, key.data(), iv.data(),
                          encrypting ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
        throw std::runtime_error("AES-CBC set-up failed");
    }
    std::vector<std::uint8_t> output(input.size() + kBlock);
    int written = 0;
    int finalWritten = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &written, input.data(),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) != 1) {
        throw std::runtime_error("AES-CBC failed");
    }
    output.resize(static_cast<std::size_t>(written + finalWritten));
    return output;
}

}  // namespace

std::size_t AesCbcTextCipher::keyBytes(std::int32_t keySizeIndex) {
    return 16 + 8 * static_cast<std::size_t>(keySizeIndex);
}

std::optional<AesCbcTextCipher> AesCbcTextCipher::make(std::span<const std::uint8_t> key,
                                                       std::int32_t keySizeIndex) {
    if (keySizeIndex < 0 || keySizeIndex > 2 || key.size() < keyBytes(keySizeIndex)) {
        return std::nullopt;
    }
    return AesCbcTextCipher(key, keySizeIndex);
}

AesCbcTextCipher::AesCbcTextCipher(std::span<const std::uint8_t> key, std::int32_t keySizeIndex)
    : key_(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(keyBytes(keySizeIndex))),
      keySizeIndex_(keySizeIndex) {}

std::string AesCbcTextCipher::encrypt(std::span<const std::uint8_t> plain) const {
    std::vector<std::uint8_t> padded(plain.begin(), plain.end());
    padded.resize((plain.size() + kBlock - 1) / kBlock * kBlock, 0);
    const std::vector<std::uint8_t> cipherText = runCbc(key_, keySizeIndex_, padded, true);

    // EVP's encoder writes the same lines as the Base64 BIO filter: 64
    // characters, a line break, and a line break after the last line.
    const std::unique_ptr<EVP_ENCODE_CTX, EncodeContextDeleter> context(EVP_ENCODE_CTX_new());
    if (!context) {
        throw std::runtime_error("Base64 set-up failed");
    }
    const std::size_t lines = (cipherText.size() + 47) / 48;
    std::string text(lines * 65 + 1, '\0');
    auto* out = reinterpret_cast<unsigned char*>(text.data());
    int written = 0;
    int finalWritten = 0;
    EVP_EncodeInit(context.get());
    if (EVP_EncodeUpdate(context.get(), out, &written, cipherText.data(),
                         static_cast<int>(cipherText.size())) != 1) {
        throw std::runtime_error("Base64 encoding failed");
    }
    EVP_EncodeFinal(context.get(), out + written, &finalWritten);
    text.resize(static_cast<std::size_t>(written + finalWritten));
    return text;
}

std::optional<std::vector<std::uint8_t>> AesCbcTextCipher::decrypt(std::string_view text) const {
    const std::unique_ptr<EVP_ENCODE_CTX, EncodeContextDeleter> context(EVP_ENCODE_CTX_new());
    if (!context) {
        throw std::runtime_error("Base64 set-up failed");
    }
    std::vector<std::uint8_t> decoded(text.size() / 4 * 3 + 3);
    int written = 0;
    int finalWritten = 0;
    EVP_DecodeInit(context.get());
    if (EVP_DecodeUpdate(context.get(), decoded.data(), &written,
                         reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<int>(text.size())) < 0 ||
        EVP_DecodeFinal(context.get(), decoded.data() + written, &finalWritten) != 1) {
        return std::nullopt;
    }
    decoded.resize(static_cast<std::size_t>(written + finalWritten));
    if (decoded.empty() || decoded.size() % kBlock != 0) {
        return std::nullopt;
    }
    return runCbc(key_, keySizeIndex_, decoded, false);
}
