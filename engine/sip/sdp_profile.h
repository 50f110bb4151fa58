#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sip_manager.h"
#include "stun_endpoint.h"

// What the engine's SDP offers and answers are made of besides a call's own
// port and codecs: the global codec list (used by users without one of their
// own) and the SDP settings of the exports.
//
// Threads: any; its own lock guards everything, taken alone (never while it
// is held is another lock taken), so that it sits below the registries' locks.
class SdpProfile {
  public:
    using Text = SipManager::SdpText;
    using Address = SipManager::SdpAddress;

    void addCodec(std::int32_t codec);
    void clearCodecs();
    void setText(Text which, const std::string& text);
    // IPv4 address, first octet in the most significant byte.
    void setAddress(Address which, std::uint32_t address);

    // The SDP text for a call's port and codec list (the global list when the
    // given one is empty); a held call announces connection address 0.0.0.0.
    std::string Build(std::uint16_t port, std::vector<std::int32_t> codecs,
                      bool hold = false) const;
    // The same for a port a STUN server mapped (when mapped is set): its
    // public address stands in the origin and the connection line (unless
    // held), its public port in the media line.
    std::string Build(std::uint16_t port, const std::optional<StunEndpoint>& mapped,
                      std::vector<std::int32_t> codecs, bool hold = false) const;

  private:
    std::string Compose(std::uint32_t origin, std::uint32_t connection, std::uint16_t port,
                        std::vector<std::int32_t> codecs) const;

    mutable std::mutex mutex_;
    std::vector<std::int32_t> globalCodecs_;
    std::string sessionName_, userName_, url_, email_;
    std::uint32_t originAddress_ = 0, connectionAddress_ = 0;
};
