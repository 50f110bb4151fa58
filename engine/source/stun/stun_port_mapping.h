#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "stun_endpoint.h"
#include "stun_socket.h"
#include "stun_transaction.h"

// One local RTP port mapped through a server: a socket bound to the port on
// every interface asks the server for the port's public pair and keeps the
// NAT binding alive by asking again each refresh period. Owned by its
// StunServer and polled under the server list's lock.
class StunPortMapping {
  public:
    // Who asked for the mapping; reported back with the result. A call's
    // port (callId not -1) stays the call's: its mapping never frees it, and
    // the result goes to the SIP side instead of the client.
    struct Requester {
        std::int32_t userId = -1;
        void* context = nullptr;
        std::int32_t callId = -1;
    };
    enum class Progress { Waiting, Resolved, Failed };

    // Binds the port and sends the first request; null when the port cannot
    // be bound or the request not sent.
    static std::unique_ptr<StunPortMapping> Open(std::uint16_t localPort,
                                                 const StunEndpoint& server,
                                                 const Requester& requester, std::int64_t nowMs);

    // Reads the socket's waiting datagrams and resends or refreshes when due.
    // Resolved once the first mapping arrived (and at every poll after it),
    // Failed once a request went unanswered.
    Progress poll(std::int64_t nowMs, std::int64_t refreshPeriodMs);

    std::uint16_t localPort() const { return localPort_; }
    // The public pair, once resolved.
    const std::optional<StunEndpoint>& mapped() const { return mapped_; }
    const Requester& requester() const { return requester_; }
    // The requester has been told (success or failure).
    bool reported = false;

  private:
    StunPortMapping(std::unique_ptr<StunSocket> socket, std::uint16_t localPort,
                    const StunEndpoint& server, const Requester& requester);
    bool ask(std::int64_t nowMs);
    void readAnswers(std::int64_t nowMs);

    std::unique_ptr<StunSocket> socket_;
    std::uint16_t localPort_;
    StunEndpoint server_;
    Requester requester_;
    std::optional<StunTransaction> request_;
    std::optional<StunEndpoint> mapped_;
    std::int64_t resolvedAtMs_ = 0;
    bool failed_ = false;
};
