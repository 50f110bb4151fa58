#include "iax_authentication.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "iax_base64.h"
#include "iax_protocol.h"
#include "iax_rsa_key.h"

namespace Iax {

namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

AuthReply ChooseAuthReply(std::uint16_t methods) {
    const std::uint16_t known = methods & (kAuthPlaintext | kAuthMd5 | kAuthRsa);
    if (known == (kAuthPlaintext | kAuthMd5 | kAuthRsa)) return AuthReply::kMd5;
    if (known == kAuthMd5 || known == (kAuthMd5 | kAuthPlaintext)) return AuthReply::kMd5;
    if (known == kAuthPlaintext) return AuthReply::kPassword;
    if (known == kAuthRsa) return AuthReply::kRsa;
    return AuthReply::kNone;
}

Cipher::Key EncryptionKey(const std::string& challenge, const std::string& secret) {
    const std::string text = challenge + secret;
    Cipher::Key key{};
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), key.data(), &length, EVP_md5(), nullptr);
    return key;
}

std::string Md5Response(const std::string& challenge, const std::string& secret) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : EncryptionKey(challenge, secret)) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0x0f];
    }
    return hex;
}

bool AddAuthReply(IeWriter& ies, std::uint16_t methods, const std::string& challenge,
                  const std::string& secret, const RsaKey* localKey) {
    switch (ChooseAuthReply(methods)) {
        case AuthReply::kPassword:
            ies.String(kIePassword, secret);
            return true;
        case AuthReply::kMd5:
            ies.String(kIeMd5Result, Md5Response(challenge, secret));
            return true;
        case AuthReply::kRsa: {
            if (!localKey) return false;
            const auto signature = localKey->Sign(Bytes(challenge));
            const std::string text = Base64Encode(signature);
            // An element holds 255 bytes: keys above 1024 bits or so do not fit.
            if (signature.empty() || text.size() > 255) return false;
            ies.String(kIeRsaResult, text);
            return true;
        }
        case AuthReply::kNone:
            break;
    }
    return false;
}

bool VerifyAuthReply(const Ies& ies, std::uint16_t methods, const std::string& challenge,
                     const std::string& secret, const RsaKey* peerKey) {
    if ((methods & kAuthMd5) && ies.Has(kIeMd5Result)) {
        return SameText(ies.String(kIeMd5Result), Md5Response(challenge, secret));
    }
    if ((methods & kAuthPlaintext) && ies.Has(kIePassword)) {
        return SameText(ies.String(kIePassword), secret);
    }
    if ((methods & kAuthRsa) && ies.Has(kIeRsaResult) && peerKey) {
        std::vector<std::uint8_t> signature;
        return Base64Decode(ies.String(kIeRsaResult), signature) &&
               peerKey->Verify(Bytes(challenge), signature);
    }
    return false;
}

}  // namespace Iax
