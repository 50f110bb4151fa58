#pragma once

#include <cstdint>
#include <memory>

#include "media/rtp/rtp_port_manager.h"
#include "sip_call.h"

class User;

// Makes the SIP calls: each takes a local RTP port from the pool and shares
// the manager's media settings. Any thread (the pool has its own lock).
class SipCallFactory {
  public:
    // The pool the calls' RTP ports come from: 8000, 8002, ... 8254.
    static constexpr std::uint16_t kRtpPortBase = 8000;
    static constexpr std::uint16_t kRtpPortCount = 128;

    explicit SipCallFactory(const SipCall::MediaSettings& media) : media_(media) {}

    // A new call with the next engine id; null when no port is free.
    std::unique_ptr<SipCall> Make(std::int32_t userId, User* owner);

  private:
    SipCall::MediaSettings media_;
    CrvAudio::RtpPortManager ports_{kRtpPortBase, kRtpPortCount};
};
