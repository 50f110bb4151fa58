#pragma once

#include <optional>

#include "stun_endpoint.h"
#include "stun_network_type.h"

// The RFC 3489 test sequence that tells the NAT type, as a pure state
// machine: it says which request to send next and, at the end, the type. The
// caller sends, times out and matches responses. Not locked.
//
//   step 1  to the server                        response: step 2 (mapped = local) or 3
//                                                no answer: Blocked
//   step 2  to the server, change IP and port    response: Open; none: SymmetricFirewall
//   step 3  to the server, change IP and port    response: FullCone; none: step 4
//   step 4  to the server's other address        same mapped pair as step 1: step 5,
//                                                else Symmetric; none: Unknown
//   step 5  to the server, change port           response: RestrictedCone;
//                                                none: PortRestrictedCone
class StunDiscovery {
  public:
    enum class Target { Server, OtherAddress };
    struct Request {
        Target target = Target::Server;
        bool changeIp = false;
        bool changePort = false;
        bool operator==(const Request&) const = default;
    };
    // Either the next request or the type (never both).
    struct Outcome {
        std::optional<Request> next;
        std::optional<StunNetworkType> type;
    };

    // Begins again at step 1 and answers its request.
    Request start();
    // A response to the current step's request: the pair the server saw and
    // its other address (from the step 1 response), and the local pair the
    // request left from.
    Outcome onResponse(const StunEndpoint& mapped, const std::optional<StunEndpoint>& changed,
                       const StunEndpoint& local);
    // The current step's request went unanswered.
    Outcome onTimeout();

    // 0 before start, 1 to 5 while running, 6 once a type is known.
    int step() const { return step_; }
    // The server's other address, known after step 1.
    const std::optional<StunEndpoint>& otherAddress() const { return changed_; }
    // The pair step 1 reported.
    const StunEndpoint& firstMapped() const { return firstMapped_; }

  private:
    Outcome advance(int step);
    Outcome finish(StunNetworkType type);

    int step_ = 0;
    StunEndpoint firstMapped_;
    std::optional<StunEndpoint> changed_;
};
