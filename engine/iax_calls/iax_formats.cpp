#include "iax_formats.h"

#include <array>
#include <bit>

#include "media/codec_id.h"

namespace IaxFormats {
namespace {

using CrvMedia::CodecId;

struct Row {
    std::uint32_t format;
    CodecId codec;
};

constexpr std::array<Row, 8> kRows{{
    {0x1, CodecId::G723},
    {0x2, CodecId::Gsm},
    {0x4, CodecId::Ulaw},
    {0x8, CodecId::Alaw},
    {0x10, CodecId::G726},
    {0x100, CodecId::G729},
    {0x200, CodecId::Speex},
    {0x400, CodecId::Ilbc30},
}};

// Codecs the engine carries best, for a caller that offers several.
constexpr std::array<std::uint32_t, 6> kIncomingPreference{0x2, 0x200, 0x4, 0x8, 0x400, 0x100};

}  // namespace

std::uint32_t FromCodec(std::int32_t codec) {
    for (const Row& row : kRows) {
        if (static_cast<std::int32_t>(row.codec) == codec) return row.format;
    }
    return kNoFormat;
}

std::int32_t ToCodec(std::uint32_t format) {
    for (const Row& row : kRows) {
        if (row.format == format) return static_cast<std::int32_t>(row.codec);
    }
    return kNoCodec;
}

std::uint32_t FromCodecs(const std::vector<std::int32_t>& codecs) {
    std::uint32_t formats = 0;
    for (const std::int32_t codec : codecs) {
        if (const std::uint32_t format = FromCodec(codec); format != kNoFormat) formats |= format;
    }
    return formats;
}

std::uint32_t ChooseIncoming(std::uint32_t preferred, std::uint32_t capability,
                             std::uint32_t allowed) {
    // A preferred "format" of several bits is no single choice.
    if (const std::uint32_t common = preferred & allowed; std::has_single_bit(common)) {
        return common;
    }
    for (const std::uint32_t format : kIncomingPreference) {
        if ((capability & allowed & format) != 0) return format;
    }
    return 0;
}

}  // namespace IaxFormats
