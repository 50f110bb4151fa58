#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace Iax {

// A session's AES-128 encryption of frames. Everything after the clear call
// number bytes (4 for a full frame, 2 for a mini frame) is prefixed with 16 to
// 31 bytes of padding, whose count lives in the low 4 bits of its first byte,
// and encrypted in chained 16-byte blocks starting from a zero block. The
// padding bytes come from the previous frame's ciphertext.
class Cipher {
  public:
    using Key = std::array<std::uint8_t, 16>;

    Cipher();
    ~Cipher();
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

    // False when the crypto library refuses the key.
    bool SetEncryptKey(const Key& key);
    bool SetDecryptKey(const Key& key);
    bool HasKeys() const { return hasEncryptKey_ && hasDecryptKey_; }

    // Encrypts `frame` in place past its first `clearBytes`.
    bool Encrypt(std::vector<std::uint8_t>& frame, std::size_t clearBytes);
    // The decrypted frame; false for a frame too short for the padding and
    // `minimumPlain` bytes, not made of whole blocks, or whose padding count
    // points past its end.
    bool Decrypt(std::span<const std::uint8_t> frame, std::size_t clearBytes,
                 std::size_t minimumPlain, std::vector<std::uint8_t>& out);

  private:
    struct ContextDeleter {
        void operator()(EVP_CIPHER_CTX* context) const;
    };
    std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> encrypt_;
    std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> decrypt_;
    bool hasEncryptKey_ = false;
    bool hasDecryptKey_ = false;
    std::array<std::uint8_t, 32> paddingSource_{};
};

}  // namespace Iax
