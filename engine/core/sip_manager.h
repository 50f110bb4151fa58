#pragma once

#include <cstdint>
#include <string>

#include "call_manager.h"

class StunServerList;

// What only the SIP manager offers besides users and calls: the SIP port and
// the settings of its SDP offers. Client thread.
class SipManager : public CallManager {
  public:
    enum class SdpText { SessionName, Username, Url, Email };
    enum class SdpAddress { Origin, Connection };

    // The UDP port the SIP transport is really bound to.
    virtual std::int32_t sipPort() const = 0;
    // 0..65535 (the export checks it; 0 restores 8000): the calls made from
    // now on take their RTP ports from a pool starting there.
    virtual void setRtpAudioPort(std::int32_t port) = 0;
    virtual void setSdpText(SdpText which, const std::string& text) = 0;
    // IPv4 address, first octet in the most significant byte.
    virtual void setSdpAddress(SdpAddress which, std::uint32_t address) = 0;
    // The STUN servers whose poll runs on the SIP thread; null when this
    // manager keeps none.
    virtual StunServerList* stunServers() { return nullptr; }
};
