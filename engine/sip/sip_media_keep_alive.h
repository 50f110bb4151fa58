#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "registry.h"
#include "sip_call.h"

// A held call sends no media, and a NAT between the phone and the peer
// forgets the bindings of its RTP and RTCP ports after its UDP timeout
// (often 30 s): the peer's audio would find no way in after the resume, or
// the call's mapped pair would change under it. Every period, each held
// call sends a keep-alive on both ports (RFC 6263). SIP thread only.
class SipMediaKeepAlive {
  public:
    // RFC 6263 suggests 15 s: below every common NAT timeout.
    static constexpr std::chrono::milliseconds kDefaultPeriod{15000};

    SipMediaKeepAlive(Registry<std::shared_ptr<SipCall>>& calls, std::chrono::milliseconds period)
        : calls_(calls), period_(period) {}

    // From the SIP thread's poll, however often it runs.
    void Poll();

  private:
    using Clock = std::chrono::steady_clock;

    Registry<std::shared_ptr<SipCall>>& calls_;
    const std::chrono::milliseconds period_;
    Clock::time_point next_ = Clock::now() + period_;
};
