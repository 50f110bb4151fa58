#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct su_home_s;
struct sdp_session_s;

// Where the peer wants its RTP: the connection address of its SDP and the
// port of its first audio media description.
struct PeerTransportParam {
    std::string address;
    std::uint16_t port = 0;
};

// One SDP body parsed by sofia-sip's SDP parser. Owns the parser's memory;
// not thread-safe, but independent instances may be used on any thread.
class SdpDescription {
  public:
    struct Codec {
        std::string encodingName;
        std::uint32_t clockRate;
        std::uint8_t payloadType;
        std::string parameters;  // the format's a=fmtp text, empty without one
    };

    // Nothing for text the parser rejects.
    static std::unique_ptr<SdpDescription> Parse(std::string_view text);

    ~SdpDescription();
    SdpDescription(const SdpDescription&) = delete;
    SdpDescription& operator=(const SdpDescription&) = delete;

    // The codecs of every "audio" media description, in the order listed.
    // Formats without a known encoding (dynamic numbers lacking an rtpmap) are
    // left out: they cannot be matched by name.
    std::vector<Codec> AudioCodecs() const;

    // The session-level connection address (or, when that is missing, the
    // first audio description's own) and the first audio description's port;
    // nothing when either is missing or the port is 0.
    std::optional<PeerTransportParam> AudioTransport() const;

    // True when the connection address that applies to audio is 0.0.0.0,
    // the old way of putting a call on hold.
    bool IsHoldAddress() const;

    const std::string& Text() const { return text_; }

  private:
    SdpDescription(su_home_s* home, sdp_session_s* session, std::string text);

    su_home_s* home_;
    sdp_session_s* session_;
    std::string text_;
};
