#include "message_digest.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace {

const EVP_MD* algorithmFor(std::int32_t algorithm) {
    switch (algorithm) {
        case 0:
            return EVP_md5();
        case 1:
            return EVP_sha1();
        default:
            return EVP_sha256();
    }
}

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

DigestContext start(std::int32_t algorithm) {
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), algorithmFor(algorithm), nullptr) != 1) {
        throw std::runtime_error("digest set-up failed");
    }
    return context;
}

void update(EVP_MD_CTX* context, const void* data, std::size_t size) {
    if (EVP_DigestUpdate(context, data, size) != 1) {
        throw std::runtime_error("digest failed");
    }
}

std::vector<std::uint8_t> finish(EVP_MD_CTX* context) {
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context, digest.data(), &size) != 1) {
        throw std::runtime_error("digest failed");
    }
    digest.resize(size);
    return digest;
}

}  // namespace

std::optional<MessageDigest> MessageDigest::make(std::int32_t algorithm) {
    if (algorithm < 0 || algorithm > 2) {
        return std::nullopt;
    }
    return MessageDigest(algorithm);
}

std::vector<std::uint8_t> MessageDigest::of(std::span<const std::uint8_t> data) const {
    const DigestContext context = start(algorithm_);
    update(context.get(), data.data(), data.size());
    return finish(context.get());
}

std::optional<std::vector<std::uint8_t>> MessageDigest::of(std::istream& input) const {
    const DigestContext context = start(algorithm_);
    std::array<char, 16384> block{};
    while (input.read(block.data(), block.size()) || input.gcount() > 0) {
        update(context.get(), block.data(), static_cast<std::size_t>(input.gcount()));
    }
    if (input.bad()) {
        return std::nullopt;
    }
    return finish(context.get());
}
