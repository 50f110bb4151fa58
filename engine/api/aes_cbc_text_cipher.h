#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// AES in CBC mode with a zero initialisation vector and zero padding to whole
// blocks, carried as Base64 text with a line break after every 64 characters
// and at the end. The configuration file stores account passwords this way,
// so the text form must stay byte-for-byte stable. Thread-safe.
class AesCbcTextCipher {
  public:
    // Key size index 0, 1, 2: 128, 192, 256 bits taken from the start of key.
    static std::optional<AesCbcTextCipher> make(std::span<const std::uint8_t> key,
                                                std::int32_t keySizeIndex);
    static std::size_t keyBytes(std::int32_t keySizeIndex);

    // Never fails for a valid cipher; an empty input gives empty text.
    std::string encrypt(std::span<const std::uint8_t> plain) const;
    // The plain text with its zero padding, or nothing when the text is not
    // Base64 of a whole number of blocks.
    std::optional<std::vector<std::uint8_t>> decrypt(std::string_view text) const;

  private:
    AesCbcTextCipher(std::span<const std::uint8_t> key, std::int32_t keySizeIndex);

    std::vector<std::uint8_t> key_;
    std::int32_t keySizeIndex_;
};
