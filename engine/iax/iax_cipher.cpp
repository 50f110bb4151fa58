#include "iax_cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>

namespace Iax {

namespace {

constexpr std::size_t kBlock = 16;
constexpr std::uint8_t kZeroIv[kBlock] = {};

bool Run(EVP_CIPHER_CTX* context, bool encrypting, const std::uint8_t* in, std::size_t length,
         std::uint8_t* out) {
    // Restarting with only an IV keeps the expanded key.
    if (EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, kZeroIv, encrypting ? 1 : 0) != 1) {
        return false;
    }
    int written = 0;
    return EVP_CipherUpdate(context, out, &written, in, static_cast<int>(length)) == 1 &&
           static_cast<std::size_t>(written) == length;
}

bool Prepare(EVP_CIPHER_CTX* context, const Cipher::Key& key, bool encrypting) {
    if (EVP_CipherInit_ex(context, EVP_aes_128_cbc(), nullptr, key.data(), kZeroIv,
                          encrypting ? 1 : 0) != 1) {
        return false;
    }
    return EVP_CIPHER_CTX_set_padding(context, 0) == 1;
}

}  // namespace

void Cipher::ContextDeleter::operator()(EVP_CIPHER_CTX* context) const {
    EVP_CIPHER_CTX_free(context);
}

Cipher::Cipher() : encrypt_(EVP_CIPHER_CTX_new()), decrypt_(EVP_CIPHER_CTX_new()) {
    if (RAND_bytes(paddingSource_.data(), static_cast<int>(paddingSource_.size())) != 1) {
        paddingSource_.fill(0x5a);
    }
}

Cipher::~Cipher() = default;

bool Cipher::SetEncryptKey(const Key& key) {
    hasEncryptKey_ = encrypt_ && Prepare(encrypt_.get(), key, true);
    return hasEncryptKey_;
}

bool Cipher::SetDecryptKey(const Key& key) {
    hasDecryptKey_ = decrypt_ && Prepare(decrypt_.get(), key, false);
    return hasDecryptKey_;
}

bool Cipher::Encrypt(std::vector<std::uint8_t>& frame, std::size_t clearBytes) {
    if (!hasEncryptKey_ || frame.size() < clearBytes) return false;
    const std::size_t plain = frame.size() - clearBytes;
    const std::size_t extra = (kBlock - plain % kBlock) % kBlock;
    const std::size_t padding = kBlock + extra;
    std::vector<std::uint8_t> work(padding + plain);
    std::copy_n(paddingSource_.begin(), padding, work.begin());
    work[0] = static_cast<std::uint8_t>((work[0] & 0xf0) | extra);
    std::copy(frame.begin() + static_cast<std::ptrdiff_t>(clearBytes), frame.end(),
              work.begin() + static_cast<std::ptrdiff_t>(padding));
    frame.resize(clearBytes + work.size());
    if (!Run(encrypt_.get(), true, work.data(), work.size(), frame.data() + clearBytes)) {
        return false;
    }
    const std::size_t kept = std::min(paddingSource_.size(), work.size());
    std::copy(frame.end() - static_cast<std::ptrdiff_t>(kept), frame.end(), paddingSource_.begin());
    return true;
}

bool Cipher::Decrypt(std::span<const std::uint8_t> frame, std::size_t clearBytes,
                     std::size_t minimumPlain, std::vector<std::uint8_t>& out) {
    if (!hasDecryptKey_ || frame.size() < clearBytes) return false;
    const std::size_t encrypted = frame.size() - clearBytes;
    if (encrypted < kBlock + minimumPlain || encrypted % kBlock != 0) return false;
    std::vector<std::uint8_t> work(encrypted);
    if (!Run(decrypt_.get(), false, frame.data() + clearBytes, encrypted, work.data())) {
        return false;
    }
    const std::size_t padding = kBlock + (work[0] & 0x0f);
    if (encrypted - padding < minimumPlain) return false;
    out.assign(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(clearBytes));
    out.insert(out.end(), work.begin() + static_cast<std::ptrdiff_t>(padding), work.end());
    return true;
}

}  // namespace Iax
