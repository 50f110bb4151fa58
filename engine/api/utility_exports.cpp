// Ciphers, digests, random keys and tone generation: pure functions that
// need no running engine.

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <span>
#include <string>

#include "aes_cbc_text_cipher.h"
#include "export_guard.h"
#include "message_digest.h"
#include "ringova_engine.h"
#include "tone_generator.h"

namespace {

bool isKeySizeIndex(int32_t index) {
    return index >= 0 && index <= 2;
}

std::span<const uint8_t> keyOf(const uint8_t* key, int32_t keySizeIndex) {
    return {key, AesCbcTextCipher::keyBytes(keySizeIndex)};
}

Result writeDigest(const std::vector<uint8_t>& digest, uint8_t* output, int32_t* outputLength) {
    std::copy(digest.begin(), digest.end(), output);
    *outputLength = static_cast<int32_t>(digest.size());
    return Result::Ok;
}

}  // namespace

extern "C" {

int32_t AESEncryptDataInCBCMode(const uint8_t* input, char* output, int32_t length,
                                const uint8_t* key, int32_t keySizeIndex) noexcept {
    if (input == nullptr || output == nullptr || key == nullptr || length < 1 ||
        !isKeySizeIndex(keySizeIndex)) {
        return CValue(Result::InvalidArgument);
    }
    return GuardedExport(Result::NotAvailable, [&] {
        const auto cipher = AesCbcTextCipher::make(keyOf(key, keySizeIndex), keySizeIndex);
        const std::string text = cipher->encrypt({input, static_cast<std::size_t>(length)});
        std::memcpy(output, text.c_str(), text.size() + 1);
        return Result::Ok;
    });
}

int32_t AESDecryptDataInCBCMode(const char* input, uint8_t* output, int32_t length,
                                const uint8_t* key, int32_t keySizeIndex) noexcept {
    if (input == nullptr || output == nullptr || key == nullptr || length < 1 ||
        !isKeySizeIndex(keySizeIndex)) {
        return CValue(Result::InvalidArgument);
    }
    return GuardedExport(Result::NotAvailable, [&] {
        const auto cipher = AesCbcTextCipher::make(keyOf(key, keySizeIndex), keySizeIndex);
        const auto plain = cipher->decrypt({input, static_cast<std::size_t>(length)});
        if (!plain) {
            return Result::NotAvailable;
        }
        // Base64 carries 3 bytes in 4 characters, so the plain text and its
        // terminating zero always fit in the length the caller gave.
        std::copy(plain->begin(), plain->end(), output);
        output[plain->size()] = 0;
        return Result::Ok;
    });
}

int32_t GeneratePseudoRandomAESKey(uint8_t* output, int32_t keySizeIndex) noexcept {
    if (output == nullptr || !isKeySizeIndex(keySizeIndex)) {
        return CValue(Result::InvalidArgument);
    }
    const auto bytes = static_cast<int>(AesCbcTextCipher::keyBytes(keySizeIndex));
    return CValue(RAND_bytes(output, bytes) == 1 ? Result::Ok : Result::NotAvailable);
}

int32_t DigestData(const void* data, int32_t length, int32_t algorithm, uint8_t* output,
                   int32_t* outputLength) noexcept {
    const auto digest = MessageDigest::make(algorithm);
    if (!digest || length < 0 || (data == nullptr && length > 0) || output == nullptr ||
        outputLength == nullptr) {
        return CValue(Result::InvalidArgument);
    }
    return GuardedExport(Result::InvalidArgument, [&] {
        const auto* bytes = static_cast<const uint8_t*>(data);
        return writeDigest(digest->of({bytes, static_cast<std::size_t>(length)}), output,
                           outputLength);
    });
}

int32_t DigestFile(const char* fileName, int32_t algorithm, uint8_t* output,
                   int32_t* outputLength) noexcept {
    const auto digest = MessageDigest::make(algorithm);
    if (!digest || fileName == nullptr || output == nullptr || outputLength == nullptr) {
        return CValue(Result::InvalidArgument);
    }
    return GuardedExport(Result::InvalidArgument, [&] {
        std::ifstream file(fileName, std::ios::binary);
        if (!file) {
            return Result::InvalidArgument;
        }
        const auto result = digest->of(file);
        return result ? writeDigest(*result, output, outputLength) : Result::InvalidArgument;
    });
}

// Nothing defines the key or output format of an RSA decryption here, and
// no caller uses one; answering "not offered" beats guessing a buffer size.
int32_t RSADecryptData(const uint8_t*, int32_t, uint8_t*, const char*) noexcept {
    return CValue(Result::NotAvailable);
}

void GenerateSamples(int32_t frequency1, int32_t frequency2, int16_t* buffer,
                     int32_t count) noexcept {
    constexpr int32_t kMax16 = 0xFFFF;
    if (buffer == nullptr || frequency1 < 0 || frequency1 > kMax16 || frequency2 < 0 ||
        frequency2 > kMax16 || count < 0 || count > kMax16) {
        return;
    }
    ToneGenerator::generate(static_cast<uint16_t>(frequency1), static_cast<uint16_t>(frequency2),
                            {buffer, static_cast<std::size_t>(count)});
}

void GenerateDTMF(int32_t toneIndex, int32_t durationMs, int16_t* buffer) noexcept {
    const auto frequencies = ToneGenerator::dtmfFrequencies(toneIndex);
    if (!frequencies || buffer == nullptr || durationMs < 1 || durationMs > 0xFFFF) {
        return;
    }
    // Durations above 8191 ms need more samples than a 16-bit count holds, so
    // the tone is generated here rather than through GenerateSamples.
    constexpr std::size_t kSamplesPerMs = 8;
    ToneGenerator::generate(frequencies->first, frequencies->second,
                            {buffer, static_cast<std::size_t>(durationMs) * kSamplesPerMs});
}

}  // extern "C"
