#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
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
// Threads: as StunServerList (its lock guards the servers); the channel and
// the calls waiting for their mappings have a lock each. Never called with a
// registry lock held; every lock here is taken alone.
class SipNatTraversal {
  public:
    // events: the queue the servers' own reports go to (the context's).
    SipNatTraversal(SipCallContext& context, std::shared_ptr<ApplEventQueue> events);

    StunServerList& servers() { return *servers_; }

    // Client thread, once the stack is bound: a descriptor of the SIP socket
    // of our own for the requests.
    void Attach(int socketFd);

    // SIP thread: the poll (false while there is no server to run), and an
    // answer taken off the SIP socket.
    bool Poll();
    void Deliver(std::span<const std::uint8_t> datagram, const sockaddr_in& from);

    // Any thread: the public pair the user's server reports for the SIP port
    // stands as the contact of the user's requests.
    void AddPublicContact(std::int32_t userId, SipUser::Profile& profile) const;
    // Any thread: a port mapped for the user (now the caller's) and its
    // public pair.
    std::optional<std::pair<std::uint16_t, StunEndpoint>> TakeMappedPort(std::int32_t userId);
    // Any thread: the user is gone; its server and prepared ports with it.
    void ForgetUser(std::int32_t userId);

    // SIP thread: an incoming call whose answer must carry the public pair
    // of its RTP port. The client hears of the call (CallCreated, then
    // CallCodecNegotiated) once the user's server has mapped the port, or
    // failed to. False when the user has no usable server: announce it now.
    bool DeferAnnouncement(std::int32_t callId, std::int32_t userId, std::uint16_t port,
                           const std::string& caller, std::int32_t codec);
    // Any thread: ends the mapping of the call's port so that its media can
    // bind the port; the last public pair when it had resolved.
    std::optional<StunEndpoint> EndCallMapping(std::int32_t callId);
    // Any thread, before an ended call goes: ends its mapping; true when the
    // client never heard of the call (it waited for the mapping).
    bool ForgetCall(std::int32_t callId);

  private:
    struct Announcement {
        std::int32_t userId = -1;
        std::string caller;
        std::int32_t codec = -1;
    };

    // SIP thread, after a poll: the mapping of a waiting call's port is over.
    void OnCallPortMapped(std::int32_t callId, const std::optional<StunEndpoint>& mapped);

    SipCallContext& context_;
    // Owned by the servers, which send through it.
    SipStunChannel* channel_ = nullptr;
    std::unique_ptr<StunServerList> servers_;
    std::mutex mutex_;  // guards waiting_
    std::map<std::int32_t, Announcement> waiting_;
};
