#include "sdp_payloads.h"

#include <strings.h>

#include "media/payload_table.h"

namespace {

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool IsIlbc(std::string_view encodingName) {
    return SameName(encodingName, "iLBC");
}

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The value of the "mode" parameter in a "name=value; name=value" list, or
// "30" (the mode a peer means when it names none).
std::string_view IlbcMode(std::string_view parameters) {
    while (!parameters.empty()) {
        const auto end = parameters.find(';');
        const std::string_view parameter = parameters.substr(0, end);
        parameters =
            end == std::string_view::npos ? std::string_view{} : parameters.substr(end + 1);
        const auto equals = parameter.find('=');
        if (equals != std::string_view::npos &&
            SameName(Trimmed(parameter.substr(0, equals)), "mode"))
            return Trimmed(parameter.substr(equals + 1));
    }
    return "30";
}

}  // namespace

std::optional<SdpPayload> SdpPayloads::ForCodec(int codecId) {
    if (codecId < 0) return std::nullopt;
    const auto* entry = CrvMedia::FindPayloadEntry(static_cast<CrvMedia::CodecId>(codecId));
    if (!entry) return std::nullopt;
    SdpPayload payload{entry->payloadType, entry->encodingName, entry->clockRate, {}};
    // A peer reads an iLBC format without a mode as 30 ms, so the mode is
    // always written, whichever it is.
    if (IsIlbc(entry->encodingName))
        payload.parameters = "mode=" + std::to_string(entry->packetTime);
    return payload;
}

int SdpPayloads::CodecFor(std::string_view encodingName, std::string_view parameters) {
    if (encodingName.empty()) return kNoCodec;
    const bool ilbc = IsIlbc(encodingName);
    const std::string_view mode = ilbc ? IlbcMode(parameters) : std::string_view{};
    for (std::size_t id = 0; id < CrvMedia::PayloadTable.size(); ++id) {
        const auto& entry = CrvMedia::PayloadTable[id];
        if (!SameName(entry.encodingName, encodingName)) continue;
        // The packet time of an iLBC entry is its frame length, which is what
        // the mode names.
        if (ilbc && mode != std::to_string(entry.packetTime)) continue;
        return static_cast<int>(id);
    }
    return kNoCodec;
}
