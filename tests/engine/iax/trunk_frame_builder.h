#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

namespace IaxTest {

// A meta trunk frame as a peer sends it: per entry the call number, the
// mini frame timestamp (written only with timestamps) and the payload.
inline std::vector<std::uint8_t> Trunk(
    bool withTimestamps, std::uint32_t timestamp,
    const std::vector<std::tuple<std::uint16_t, std::uint16_t, std::vector<std::uint8_t>>>&
        entries) {
    std::vector<std::uint8_t> out = {0x00, 0x00, 0x01, static_cast<std::uint8_t>(withTimestamps)};
    const auto put16 = [&out](std::uint16_t value) {
        out.push_back(static_cast<std::uint8_t>(value >> 8));
        out.push_back(static_cast<std::uint8_t>(value));
    };
    put16(static_cast<std::uint16_t>(timestamp >> 16));
    put16(static_cast<std::uint16_t>(timestamp));
    for (const auto& [call, miniTimestamp, payload] : entries) {
        if (withTimestamps) {
            put16(static_cast<std::uint16_t>(payload.size()));
            put16(call);
            put16(miniTimestamp);
        } else {
            put16(call);
            put16(static_cast<std::uint16_t>(payload.size()));
        }
        out.insert(out.end(), payload.begin(), payload.end());
    }
    return out;
}

}  // namespace IaxTest
