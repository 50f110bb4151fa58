#include "sdp_description.h"

#include <sofia-sip/sdp.h>
#include <sofia-sip/su_alloc.h>

#include <algorithm>
#include <cstring>

namespace {

const sdp_media_t* FirstAudio(const sdp_session_t* session) {
    for (const sdp_media_t* m = session->sdp_media; m; m = m->m_next) {
        if (m->m_type_name && std::strcmp(m->m_type_name, "audio") == 0) return m;
    }
    return nullptr;
}

const sdp_connection_t* AudioConnection(const sdp_session_t* session, const sdp_media_t* audio) {
    if (session->sdp_connection && session->sdp_connection->c_address)
        return session->sdp_connection;
    if (audio && audio->m_connections && audio->m_connections->c_address)
        return audio->m_connections;
    return nullptr;
}

// RFC 4566 token characters.
bool IsTokenChar(unsigned char c) {
    return c == '!' || (c >= 0x23 && c <= 0x27) || c == '*' || c == '+' || c == '-' || c == '.' ||
           (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 0x5e && c <= 0x7e);
}

bool IsToken(std::string_view text, std::string_view alsoAllowed = {}) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!IsTokenChar(static_cast<unsigned char>(c)) &&
            alsoAllowed.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// m=<media> <port>[/<count>] <proto> <fmt> ...: sofia-sip's parser mis-sizes
// a format list whose token starts with a character outside the grammar (it
// asks for gigabytes and then fails), so the line is checked first.
bool IsSaneMediaLine(std::string_view value) {
    std::size_t field = 0;
    while (!value.empty()) {
        const std::size_t end = std::min(value.find(' '), value.size());
        const std::string_view token = value.substr(0, end);
        const bool ok = field == 1
                            ? IsToken(token, "/") &&
                                  token.find_first_not_of("0123456789/") == std::string_view::npos
                        : field == 2 ? IsToken(token, "/")
                                     : IsToken(token);
        if (!ok) return false;
        ++field;
        value.remove_prefix(end == value.size() ? end : end + 1);
    }
    return field >= 3;
}

// Held to printable ASCII before it reaches the library's parser; free text
// in s= and i= may carry UTF-8, which the parser only copies.
bool IsPlainText(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty()) continue;
        // Every line is <type>=<value>; the library's parser would otherwise
        // skip leading blanks and read an m= line that the check below never saw.
        if (line.size() < 2 || line[0] < 'a' || line[0] > 'z' || line[1] != '=') return false;
        const bool freeText = line[0] == 's' || line[0] == 'i';
        for (char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte == '\t') continue;
            if (byte < 0x20 || byte == 0x7f || (byte > 0x7f && !freeText)) return false;
        }
        if (line.rfind("m=", 0) == 0 && !IsSaneMediaLine(line.substr(2))) return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<SdpDescription> SdpDescription::Parse(std::string_view text) {
    if (!IsPlainText(text)) return nullptr;
    auto* home = static_cast<su_home_t*>(su_home_new(sizeof(su_home_t)));
    if (!home) return nullptr;
    // Missing c= lines are accepted here so that the caller can tell "no
    // usable audio address" (answered 484) from malformed text.
    sdp_parser_t* parser =
        sdp_parse(home, text.data(), static_cast<issize_t>(text.size()), sdp_f_c_missing);
    sdp_session_t* session = parser ? sdp_session(parser) : nullptr;
    if (!session) {
        su_home_unref(home);
        return nullptr;
    }
    return std::unique_ptr<SdpDescription>(new SdpDescription(home, session, std::string(text)));
}

SdpDescription::SdpDescription(su_home_s* home, sdp_session_s* session, std::string text)
    : home_(home), session_(session), text_(std::move(text)) {}

SdpDescription::~SdpDescription() {
    su_home_unref(home_);
}

std::vector<SdpDescription::Codec> SdpDescription::AudioCodecs() const {
    std::vector<Codec> codecs;
    for (const sdp_media_t* m = session_->sdp_media; m; m = m->m_next) {
        if (!m->m_type_name || std::strcmp(m->m_type_name, "audio") != 0) continue;
        for (const sdp_rtpmap_t* map = m->m_rtpmaps; map; map = map->rm_next) {
            if (!map->rm_encoding || map->rm_any) continue;
            codecs.push_back({map->rm_encoding, static_cast<std::uint32_t>(map->rm_rate),
                              static_cast<std::uint8_t>(map->rm_pt),
                              map->rm_fmtp ? map->rm_fmtp : ""});
        }
    }
    return codecs;
}

std::optional<PeerTransportParam> SdpDescription::AudioTransport() const {
    const sdp_media_t* audio = FirstAudio(session_);
    if (!audio || audio->m_port == 0 || audio->m_port > 65535) return std::nullopt;
    const sdp_connection_t* connection = AudioConnection(session_, audio);
    if (!connection) return std::nullopt;
    return PeerTransportParam{connection->c_address, static_cast<std::uint16_t>(audio->m_port)};
}

bool SdpDescription::IsHoldAddress() const {
    const sdp_connection_t* connection = AudioConnection(session_, FirstAudio(session_));
    return connection && std::strcmp(connection->c_address, "0.0.0.0") == 0;
}
