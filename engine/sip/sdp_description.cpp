#include "sdp_description.h"

#include <sofia-sip/sdp.h>
#include <sofia-sip/su_alloc.h>

#include <cstring>

namespace {

const sdp_media_t* FirstAudio(const sdp_session_t* session) {
  for (const sdp_media_t* m = session->sdp_media; m; m = m->m_next) {
    if (m->m_type_name && std::strcmp(m->m_type_name, "audio") == 0) return m;
  }
  return nullptr;
}

const sdp_connection_t* AudioConnection(const sdp_session_t* session, const sdp_media_t* audio) {
  if (session->sdp_connection && session->sdp_connection->c_address) return session->sdp_connection;
  if (audio && audio->m_connections && audio->m_connections->c_address) return audio->m_connections;
  return nullptr;
}

// RFC 4566 token characters, plus the '/' of "RTP/AVP" and "port/count".
bool IsMediaLineChar(unsigned char c) {
  return c == ' ' || c == '/' || c == '!' || (c >= 0x23 && c <= 0x27) || c == '*' || c == '+' ||
         c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 0x5e && c <= 0x7e);
}

// sofia-sip's parser mis-sizes a media format list whose token starts with
// something other than a token character (it asks for gigabytes and then
// fails), so m= lines are held to the grammar's characters and the rest of
// the text to printable ASCII before it gets there. Free text in s= and i=
// may carry UTF-8, which the parser only copies.
bool IsPlainText(std::string_view text) {
  enum class Line { Other, FreeText, Media } line = Line::Other;
  std::size_t column = 0;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\r' || byte == '\n') {
      column = 0;
      continue;
    }
    if (column == 0) {
      line = byte == 'm' ? Line::Media : (byte == 's' || byte == 'i') ? Line::FreeText : Line::Other;
    }
    const bool value = column++ >= 2;
    if (line == Line::Media && value && !IsMediaLineChar(byte)) return false;
    if (byte == '\t') continue;
    if (byte < 0x20 || byte == 0x7f) return false;
    if (byte > 0x7f && line != Line::FreeText) return false;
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

SdpDescription::~SdpDescription() { su_home_unref(home_); }

std::vector<SdpDescription::Codec> SdpDescription::AudioCodecs() const {
  std::vector<Codec> codecs;
  for (const sdp_media_t* m = session_->sdp_media; m; m = m->m_next) {
    if (!m->m_type_name || std::strcmp(m->m_type_name, "audio") != 0) continue;
    for (const sdp_rtpmap_t* map = m->m_rtpmaps; map; map = map->rm_next) {
      if (!map->rm_encoding || map->rm_any) continue;
      codecs.push_back({map->rm_encoding, static_cast<std::uint32_t>(map->rm_rate),
                        static_cast<std::uint8_t>(map->rm_pt)});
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
