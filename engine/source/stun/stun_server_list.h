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
#include "media/result.h"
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
// exports: NotAvailable for an unknown id or nothing done.
class StunServerList {
  public:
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
        // Where the outcome of a call's port mapping goes (the public pair,
        // nothing when it failed); called after the poll, outside the lock.
        std::function<void(std::int32_t callId, std::optional<StunEndpoint> mapped)> callPortMapped;
    };

    explicit StunServerList(Environment environment);
    // Stops every server; their mapped ports go back to the pool.
    ~StunServerList();
    StunServerList(const StunServerList&) = delete;
    StunServerList& operator=(const StunServerList&) = delete;

    // Client thread: the exports.
    Result add(std::int32_t* serverId);
    Result remove(std::int32_t serverId);
    Result assign(std::int32_t serverId, std::int32_t userId);
    Result setDefault(std::int32_t serverId);
    Result setHost(std::int32_t serverId, const char* host);
    Result setPort(std::int32_t serverId, std::int32_t port);
    Result setRefreshPeriod(std::int32_t serverId, std::int32_t seconds);
    Result start(std::int32_t serverId);
    Result stop(std::int32_t serverId);
    Result preparePort(std::int32_t userId, void* context);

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
    // Any thread: maps a call's RTP port through the user's server, while it
    // is usable; the outcome goes to callPortMapped. False when nothing was
    // started.
    bool mapCallPort(std::int32_t userId, std::int32_t callId, std::uint16_t port);
    // Any thread: ends the mapping of a call's port, whatever server holds
    // it, so that the call's media may bind the port; its public pair when
    // it had resolved.
    std::optional<StunEndpoint> releaseCallPort(std::int32_t callId);
    // Any thread: the user is gone; it loses its server and the ports it
    // prepared go back to the pool.
    void forgetUser(std::int32_t userId);

  private:
    StunServer* find(std::int32_t serverId);
    StunServer* serverOf(std::int32_t userId);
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
