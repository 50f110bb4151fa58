#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <vector>

// The engine's three message digests by index: 0 MD5, 1 SHA-1, 2 SHA-256.
// Thread-safe.
class MessageDigest {
  public:
    static std::optional<MessageDigest> make(std::int32_t algorithm);

    std::vector<std::uint8_t> of(std::span<const std::uint8_t> data) const;
    // Reads the stream to its end in blocks of 16384 bytes; nothing when a
    // read fails before the end.
    std::optional<std::vector<std::uint8_t>> of(std::istream& input) const;

  private:
    explicit MessageDigest(std::int32_t algorithm) : algorithm_(algorithm) {}

    std::int32_t algorithm_;
};
