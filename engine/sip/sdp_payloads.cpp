#include "sdp_payloads.h"

#include <strings.h>

#include <array>

namespace {

// Mirrors the engine codec table's payload numbers, names and rates. It
// stays here only until the media layer's table can be linked from this
// layer; the lookups below are the seam that will then read that table.
constexpr std::array<SdpPayload, 31> kPayloads{{
    {0, "PCMU", 8000},    {3, "GSM", 8000},      {4, "G723", 8000},
    {5, "DVI4", 8000},    {6, "DVI4", 16000},    {7, "LPC", 8000},
    {8, "PCMA", 8000},    {9, "G722", 8000},     {10, "L16", 44100},
    {11, "L16", 44100},   {12, "QCELP", 8000},   {13, "CN", 8000},
    {14, "MPA", 90000},   {15, "G728", 8000},    {16, "DVI4", 11025},
    {17, "DVI4", 22050},  {18, "G729", 8000},    {25, "CelB", 90000},
    {26, "JPEG", 90000},  {28, "nv", 90000},     {31, "H261", 90000},
    {32, "MPV", 90000},   {33, "MP2T", 90000},   {34, "H263", 90000},
    {110, "speex", 8000}, {111, "speex", 16000}, {112, "speex", 32000},
    {97, "iLBC", 8000},   {98, "iLBC", 8000},    {101, "telephone-event", 8000},
    {0, "", 0},
}};

}  // namespace

std::optional<SdpPayload> SdpPayloads::ForCodec(int codecId) {
    if (codecId < 0 || codecId >= static_cast<int>(kPayloads.size())) return std::nullopt;
    return kPayloads[static_cast<std::size_t>(codecId)];
}

int SdpPayloads::CodecForEncodingName(std::string_view name) {
    if (name.empty()) return kNoCodec;
    for (std::size_t id = 0; id < kPayloads.size(); ++id) {
        const std::string_view entry = kPayloads[id].encodingName;
        if (entry.size() == name.size() &&
            strncasecmp(entry.data(), name.data(), name.size()) == 0) {
            return static_cast<int>(id);
        }
    }
    return kNoCodec;
}
