#pragma once

#include <cstdint>
#include <vector>

// IAX2 media format bits and the engine's codec identifiers, both ways, and
// the choice of a call's codec from what a caller offered.
namespace IaxFormats {

// What a codec without an IAX2 format maps to: a bit no codec uses.
inline constexpr std::uint32_t kNoFormat = 0x8000;
// What a format without a codec maps to.
inline constexpr std::int32_t kNoCodec = 255;

std::uint32_t FromCodec(std::int32_t codec);
std::int32_t ToCodec(std::uint32_t format);
// The formats of a codec list, ORed; codecs without a format add nothing.
std::uint32_t FromCodecs(const std::vector<std::int32_t>& codecs);

// A caller's preferred format when it is allowed, else the first allowed
// format of its capability in the engine's order of preference; 0 when
// nothing is common.
std::uint32_t ChooseIncoming(std::uint32_t preferred, std::uint32_t capability,
                             std::uint32_t allowed);

}  // namespace IaxFormats
