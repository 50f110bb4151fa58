#include "iax_rsa_key.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace Iax {

namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

Bio Reader(const std::string& pem) {
    return Bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
}

bool IsRsa(EVP_PKEY* key) {
    return key != nullptr && EVP_PKEY_base_id(key) == EVP_PKEY_RSA;
}

}  // namespace

std::unique_ptr<RsaKey> RsaKey::FromPem(const std::string& pem, bool privateKey) {
    Bio bio = Reader(pem);
    EVP_PKEY* key = nullptr;
    if (bio) {
        key = privateKey ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                         : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
    }
    if (!IsRsa(key)) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return std::unique_ptr<RsaKey>(new RsaKey(key));
}

std::unique_ptr<RsaKey> RsaKey::FromPrivatePem(const std::string& pem) {
    return FromPem(pem, true);
}

std::unique_ptr<RsaKey> RsaKey::FromPublicPem(const std::string& pem) {
    return FromPem(pem, false);
}

RsaKey::~RsaKey() {
    EVP_PKEY_free(key_);
}

std::vector<std::uint8_t> RsaKey::Sign(std::span<const std::uint8_t> data) const {
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::size_t length = 0;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha1(), nullptr, key_) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length, data.data(), data.size()) != 1) {
        return {};
    }
    std::vector<std::uint8_t> signature(length);
    if (EVP_DigestSign(context.get(), signature.data(), &length, data.data(), data.size()) != 1) {
        return {};
    }
    signature.resize(length);
    return signature;
}

bool RsaKey::Verify(std::span<const std::uint8_t> data,
                    std::span<const std::uint8_t> signature) const {
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    return context &&
           EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, key_) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(), data.data(),
                            data.size()) == 1;
}

}  // namespace Iax
