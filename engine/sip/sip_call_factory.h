#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "media/rtp/rtp_port_manager.h"
#include "sip_call.h"

class User;

// Makes the SIP calls: each takes a local RTP port from the pool and shares
// the manager's media settings. Any thread: its own lock guards which pool
// is current, and the pool has its own.
class SipCallFactory {
  public:
    // The pool the calls' RTP ports come from: base, base + 2, ... 128 slots
    // at most (fewer when the range would pass port 65535).
    static constexpr std::uint16_t kDefaultRtpPortBase = 8000;
    static constexpr std::uint16_t kRtpPortCount = 128;

    explicit SipCallFactory(const SipCall::MediaSettings& media);

    // Later calls take their ports from a pool starting at base (0: the
    // default); calls made before keep theirs.
    void setRtpPortBase(std::uint16_t base);

    // A new call with the next engine id; null when no port is free.
    std::unique_ptr<SipCall> Make(std::int32_t userId, User* owner);
    // A new call on a port taken with TakePort before (a STUN-mapped one).
    std::unique_ptr<SipCall> MakeOnPort(std::int32_t userId, User* owner, std::uint16_t port);
    // A port of the pool for other uses than a call (0: none free), and its
    // return.
    std::uint16_t TakePort();
    void ReturnPort(std::uint16_t port);

  private:
    std::shared_ptr<CrvAudio::RtpPortManager> Pool();

    SipCall::MediaSettings media_;
    std::mutex mutex_;
    // Shared with the calls that hold a port of it, so that a pool replaced
    // by a new base lives until its last call gives its port back.
    std::shared_ptr<CrvAudio::RtpPortManager> ports_;
};
