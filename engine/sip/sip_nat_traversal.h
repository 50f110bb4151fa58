#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "sip_call_context.h"
#include "sip_stun_channel.h"
#include "stun_endpoint.h"
#include "stun_server_list.h"

// The SIP side of the STUN servers: their requests leave from the SIP
// socket, their poll runs on the SIP thread, and what they learn (the public
// pair of the SIP port, mapped RTP ports) goes into the users' requests and
// the calls' SDP.
//
// Threads: as StunServerList (its lock guards the servers); the channel has
// its own lock. Never called with a registry lock held.
class SipNatTraversal {
  public:
    // events: the queue the servers' own reports go to (the context's).
    SipNatTraversal(SipCallContext& context, std::shared_ptr<ApplEventQueue> events);

    StunServerList& servers() { return *servers_; }

    // Client thread, once the stack is bound: a descriptor of the SIP socket
    // of our own for the requests.
    void Attach(int socketFd);

    // SIP thread: the 100 ms poll, and an answer taken off the SIP socket.
    void Poll();
    void Deliver(std::span<const std::uint8_t> datagram, const sockaddr_in& from);

    // Any thread: the public pair the user's server reports for the SIP port
    // stands as the contact of the user's requests.
    void AddPublicContact(std::int32_t userId, SipUser::Profile& profile) const;
    // Any thread: a port mapped for the user (now the caller's) and its
    // public pair.
    std::optional<std::pair<std::uint16_t, StunEndpoint>> TakeMappedPort(std::int32_t userId);

  private:
    SipCallContext& context_;
    // Owned by the servers, which send through it.
    SipStunChannel* channel_ = nullptr;
    std::unique_ptr<StunServerList> servers_;
};
