#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "stun_endpoint.h"
#include "stun_message.h"

// One Binding Request in flight: its bytes, where it goes, who may answer it,
// and when it is sent again. Owned by one poller; not locked.
class StunTransaction {
  public:
    // Resends go out this long after the first send, one per entry, and the
    // request has failed at the first poll after the last one (~9.6 s).
    static constexpr std::array<std::int64_t, 9> kResendAfterMs = {100,  300,  700,  1500, 3100,
                                                                   4700, 6300, 7900, 9500};

    // A request to `destination` with a fresh id, first sent at `nowMs`. Only
    // a response from `expectedSender` is accepted: the change requests of
    // discovery are answered from the server's other address or port.
    StunTransaction(const StunEndpoint& destination, const StunEndpoint& expectedSender,
                    bool changeIp, bool changePort, std::int64_t nowMs);

    const std::vector<std::uint8_t>& request() const { return request_; }
    const StunEndpoint& destination() const { return destination_; }
    int resends() const { return resends_; }

    // True when the next resend is due at `nowMs`; counts it.
    bool resendDue(std::int64_t nowMs);
    // Every resend went out and the last one's time ran out as well.
    bool timedOut(std::int64_t nowMs) const;

    // The response answers this request: its id and its sender match.
    bool accepts(const StunMessage::BindingResponse& response, const StunEndpoint& from) const {
        return response.id == id_ && from == expectedSender_;
    }

  private:
    StunMessage::TransactionId id_;
    StunEndpoint destination_;
    StunEndpoint expectedSender_;
    std::vector<std::uint8_t> request_;
    std::int64_t firstSentMs_;
    int resends_ = 0;
};
