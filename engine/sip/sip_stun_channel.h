#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "stun_channel.h"
#include "stun_socket.h"

// The SIP transport's own socket as the STUN servers' request channel, so
// that the pair a server reports is the public pair of the SIP port.
// Requests leave through a duplicate of the socket; answers cannot be read
// from it, as the SIP stack reads everything that arrives there: the SIP
// thread takes them off the socket first and delivers them here.
//
// Threads: `send` runs on whichever thread starts or polls a server,
// `Deliver` and `receive` on the SIP thread; one lock guards the socket and
// the waiting answers.
class SipStunChannel final : public StunChannel {
  public:
    // Until then nothing can be sent.
    void Attach(std::unique_ptr<StunSocket> socket);

    bool send(const StunEndpoint& to, std::span<const std::uint8_t> datagram) override;
    std::optional<std::size_t> receive(std::span<std::uint8_t> buffer, StunEndpoint& from) override;
    StunEndpoint localTowards(const StunEndpoint& to) const override;

    // A STUN datagram that arrived on the SIP socket. When answers pile up
    // unread (a flood), the oldest go.
    void Deliver(std::span<const std::uint8_t> datagram, const StunEndpoint& from);

  private:
    static constexpr std::size_t kWaitingLimit = 64;

    mutable std::mutex mutex_;
    std::unique_ptr<StunSocket> socket_;
    std::deque<std::pair<std::vector<std::uint8_t>, StunEndpoint>> waiting_;
};
