#include "sdp_payloads.h"

#include <strings.h>

#include "media/payload_table.h"

std::optional<SdpPayload> SdpPayloads::ForCodec(int codecId) {
    if (codecId < 0) return std::nullopt;
    const auto* entry = CrvMedia::FindPayloadEntry(static_cast<CrvMedia::CodecId>(codecId));
    if (!entry) return std::nullopt;
    return SdpPayload{entry->payloadType, entry->encodingName, entry->clockRate};
}

int SdpPayloads::CodecForEncodingName(std::string_view name) {
    if (name.empty()) return kNoCodec;
    for (std::size_t id = 0; id < CrvMedia::PayloadTable.size(); ++id) {
        const std::string_view entry = CrvMedia::PayloadTable[id].encodingName;
        if (entry.size() == name.size() &&
            strncasecmp(entry.data(), name.data(), name.size()) == 0) {
            return static_cast<int>(id);
        }
    }
    return kNoCodec;
}
