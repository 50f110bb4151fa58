#include "codec_table.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace {

constexpr std::array kEntries = {
    CodecEntry{"pcmu", 0, 8000, "G.711 mu-law"},
    CodecEntry{"pcma", 6, 8000, "G.711 A-law"},
    CodecEntry{"gsm", 1, 8000, "GSM 06.10"},
    CodecEntry{"g729", 16, 8000, "G.729 Annex A/B"},
    CodecEntry{"speex", 24, 8000, "Speex narrowband"},
    CodecEntry{"speex16", 25, 16000, "Speex wideband"},
    CodecEntry{"speex32", 26, 32000, "Speex ultra-wideband"},
    CodecEntry{"ilbc20", 28, 8000, "iLBC, 20 ms frames"},
    CodecEntry{"ilbc30", 27, 8000, "iLBC, 30 ms frames"},
    CodecEntry{"telephone-event", CodecTable::kTelephoneEvent, 8000, "DTMF (RFC 4733 events)"},
};

}  // namespace

std::span<const CodecEntry> CodecTable::Entries() {
    return kEntries;
}

std::vector<std::int32_t> CodecTable::Defaults() {
    return {0, 6, 1, kTelephoneEvent};
}

std::optional<std::vector<std::int32_t>> CodecTable::Parse(const std::string& text) {
    std::vector<std::int32_t> ids;
    std::istringstream names(text);
    for (std::string name; std::getline(names, name, ',');) {
        const auto entry = std::find_if(kEntries.begin(), kEntries.end(),
                                        [&](const CodecEntry& e) { return name == e.name; });
        if (entry == kEntries.end() || std::count(ids.begin(), ids.end(), entry->id) != 0)
            return std::nullopt;
        ids.push_back(entry->id);
    }
    if (ids.empty() || text.back() == ',') return std::nullopt;
    if (std::count(ids.begin(), ids.end(), kTelephoneEvent) == 0) ids.push_back(kTelephoneEvent);
    // Events alone carry no voice.
    if (ids.size() < 2) return std::nullopt;
    return ids;
}
