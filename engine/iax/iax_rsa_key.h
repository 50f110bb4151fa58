#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace Iax {

// An RSA key read from PEM text: a private key signs, a public key (or the
// public half of a private one) verifies. Signatures are PKCS #1 v1.5 over
// the SHA-1 digest of the data.
class RsaKey {
  public:
    // Empty when the text is no RSA key of the asked kind.
    static std::unique_ptr<RsaKey> FromPrivatePem(const std::string& pem);
    static std::unique_ptr<RsaKey> FromPublicPem(const std::string& pem);
    ~RsaKey();

    // Empty when signing fails (a public key cannot sign).
    std::vector<std::uint8_t> Sign(std::span<const std::uint8_t> data) const;
    bool Verify(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signature) const;

  private:
    static std::unique_ptr<RsaKey> FromPem(const std::string& pem, bool privateKey);
    explicit RsaKey(EVP_PKEY* key) : key_(key) {}
    EVP_PKEY* key_;
};

}  // namespace Iax
