#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "stun_channel.h"
#include "stun_discovery.h"
#include "stun_message.h"
#include "stun_network_type.h"
#include "stun_poll_results.h"
#include "stun_port_mapping.h"
#include "stun_transaction.h"

// One configured STUN server: its settings, the discovery of the NAT type
// towards it, the refresh of the channel's public pair, and the local ports
// mapped through it. Owned by StunServerList and used under its lock.
class StunServer {
  public:
    enum class State : std::int32_t {
        Stopped = 0,
        Discovering = 1,
        Discovered = 2,
        Refreshing = 3
    };
    static constexpr std::int64_t kDefaultRefreshPeriodMs = 30000;

    explicit StunServer(std::int32_t id) : id_(id) {}
    ~StunServer();

    const std::string& host() const { return host_; }
    std::uint16_t port() const { return port_; }
    // A new host or port applies from the next start; a running discovery
    // goes on with the server it began with.
    void setHost(std::string host) { host_ = std::move(host); }
    void setPort(std::uint16_t port) { port_ = port; }
    void setRefreshPeriodMs(std::int64_t periodMs) { refreshPeriodMs_ = periodMs; }
    // The host has not been resolved since it was set.
    bool needsAddress() const { return !hostAddress_ || resolvedHost_ != host_; }
    // The host's address as the resolver found it (nothing: it does not
    // resolve, and the server cannot start).
    void setAddress(std::optional<std::uint32_t> address) {
        hostAddress_ = address;
        resolvedHost_ = host_;
    }

    State state() const { return state_; }
    StunNetworkType networkType() const { return networkType_; }
    // The channel's public pair as the server last reported it.
    const StunEndpoint& mapped() const { return mapped_; }
    // Discovered (or refreshing) behind a NAT whose mappings work for peers.
    bool usable() const {
        return (state_ == State::Discovered || state_ == State::Refreshing) &&
               StunTypeUsable(networkType_);
    }

    // Begins discovery with its first request. False when nothing was sent
    // (no host or port, no resolved address, a failed send); true without a
    // new request once this server is discovered.
    bool start(StunChannel& channel, std::int64_t nowMs);
    // Back to stopped; every port mapping closes, an unreported one as a
    // failure.
    void stop(StunPollResults& results);

    // A response read from the channel: true when it answers this server's
    // outstanding request (and was used), false to offer it elsewhere.
    bool offer(const StunMessage::BindingResponse& response, const StunEndpoint& from,
               StunChannel& channel, std::int64_t nowMs, StunPollResults& results);
    // Timeouts, resends and refreshes of the server and its port mappings.
    void poll(StunChannel& channel, std::int64_t nowMs, StunPollResults& results);

    // Maps a local port for a requester (only while usable); false when the
    // port cannot be bound or the request not sent.
    bool mapPort(std::uint16_t localPort, const StunPortMapping::Requester& requester,
                 std::int64_t nowMs);
    // Takes a resolved mapping the user prepared out of the server: its local
    // port and public pair. The socket closes, so the port is free to bind.
    std::optional<std::pair<std::uint16_t, StunEndpoint>> takeMappedPort(std::int32_t userId);
    // Drops the mapping of a call's port (the socket closes, the port stays
    // the call's); its public pair when it had resolved.
    std::optional<StunEndpoint> releaseCallPort(std::int32_t callId);
    // Drops every mapping the user prepared, unreported; their ports go free.
    void forgetUser(std::int32_t userId, StunPollResults& results);

  private:
    // Sends the request of a discovery step (or a refresh) and starts its
    // transaction; false when it could not be sent.
    bool send(const StunDiscovery::Request& request, StunChannel& channel, std::int64_t nowMs);
    void finishDiscovery(StunNetworkType type, std::int64_t nowMs, StunPollResults& results);
    void pollDiscovery(StunChannel& channel, std::int64_t nowMs, StunPollResults& results);
    void pollPorts(std::int64_t nowMs, StunPollResults& results);
    void closePort(std::map<std::uint16_t, std::unique_ptr<StunPortMapping>>::iterator entry,
                   StunPollResults& results);
    std::string name() const;

    std::int32_t id_;
    std::string host_;
    std::uint16_t port_ = 0;
    std::optional<std::uint32_t> hostAddress_;
    std::string resolvedHost_;
    // Where the running discovery, its refreshes and port mappings go.
    StunEndpoint server_;
    std::int64_t refreshPeriodMs_ = kDefaultRefreshPeriodMs;

    State state_ = State::Stopped;
    StunNetworkType networkType_ = StunNetworkType::Unknown;
    bool reported_ = false;
    StunEndpoint mapped_;
    StunDiscovery discovery_;
    std::optional<StunTransaction> request_;
    std::int64_t lastTimeMs_ = 0;
    std::map<std::uint16_t, std::unique_ptr<StunPortMapping>> ports_;
};
