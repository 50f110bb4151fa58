#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "appl_event_queue.h"
#include "stun_channel.h"
#include "stun_endpoint.h"
#include "stun_poll_results.h"
#include "stun_server.h"

// The engine's STUN servers: their settings, the default server, which
// server each user goes through, and the poll that runs them.
//
// Threads: the export-facing methods run on the client thread, `poll` and
// the SIP-facing queries on the SIP thread; one mutex guards everything, and
// events and freed ports leave only after it is released. Answers follow the
// exports: 0 done, -1 invalid argument, -2 unknown id or nothing done.
class StunServerList {
  public:
    static constexpr int kDone = 0;
    static constexpr int kInvalidArgument = -1;
    static constexpr int kNotAvailable = -2;

    struct Environment {
        // Where StunNetworkDiscovered and StunPortReady go.
        std::shared_ptr<ApplEventQueue> events;
        // Discovery and refresh requests leave from it; none: no server starts.
        std::unique_ptr<StunChannel> channel;
        // The RTP port pool that PrepareStunPort draws from (0: none free);
        // unset: PrepareStunPort is not offered.
        std::function<std::uint16_t()> takePort;
        std::function<void(std::uint16_t)> returnPort;
        // Whether a user id names a user a server may be assigned to; unset:
        // every non-negative id.
        std::function<bool(std::int32_t)> userKnown;
        // Milliseconds of a steady clock; unset: std::chrono::steady_clock.
        std::function<std::int64_t()> clockMs;
    };

    explicit StunServerList(Environment environment);
    // Stops every server; their mapped ports go back to the pool.
    ~StunServerList();
    StunServerList(const StunServerList&) = delete;
    StunServerList& operator=(const StunServerList&) = delete;

    // Client thread: the exports.
    int add(std::int32_t* serverId);
    int remove(std::int32_t serverId);
    int assign(std::int32_t serverId, std::int32_t userId);
    int setDefault(std::int32_t serverId);
    int setHost(std::int32_t serverId, const char* host);
    int setPort(std::int32_t serverId, std::int32_t port);
    int setRefreshPeriod(std::int32_t serverId, std::int32_t seconds);
    int start(std::int32_t serverId);
    int stop(std::int32_t serverId);
    int preparePort(std::int32_t userId, void* context);

    // Client thread: the getters; nothing for an unknown id. The host text
    // stays valid until the server's host changes or the server goes.
    const char* host(std::int32_t serverId);
    std::optional<std::uint16_t> port(std::int32_t serverId);
    std::optional<StunEndpoint> mapped(std::int32_t serverId);
    std::optional<StunNetworkType> networkType(std::int32_t serverId);
    std::optional<bool> enabled(std::int32_t serverId);
    std::optional<bool> usable(std::int32_t serverId);
    // Any thread: the default server, which the SIP side gives to users it
    // makes on the fly; -1 when none.
    std::int32_t defaultServer();

    // What the SIP side calls. The SIP thread drives `poll` every 100 ms;
    // the pair of `userMapping` goes into the Contact and Via of the user's
    // requests, and a port of `takeMappedPort` becomes a call's RTP port with
    // its pair in the SDP (the port then goes back to the pool with the call).

    // SIP thread, every 100 ms: reads the answers, resends, refreshes, maps
    // ports and posts the results. False when there is no server to run
    // (the SIP thread then polls seldom).
    bool poll();
    // Any thread: the public pair of the request channel as the user's
    // server reports it, while that server is usable.
    std::optional<StunEndpoint> userMapping(std::int32_t userId);
    // Any thread: takes a port mapped for the user out of its server (the
    // port now belongs to the caller) with its public pair.
    std::optional<std::pair<std::uint16_t, StunEndpoint>> takeMappedPort(std::int32_t userId);

  private:
    StunServer* find(std::int32_t serverId);
    std::int64_t now() const;
    // Posts the events and frees the ports; outside the lock.
    void deliver(StunPollResults results);
    template <typename Read>
    auto read(std::int32_t serverId, Read&& reader)
        -> std::optional<decltype(reader(std::declval<StunServer&>()))>;

    Environment environment_;
    std::mutex mutex_;  // guards everything below
    std::map<std::int32_t, std::unique_ptr<StunServer>> servers_;
    std::map<std::int32_t, std::int32_t> serverOfUser_;
    std::int32_t defaultServer_ = -1;
};
