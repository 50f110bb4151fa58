#include "stun_server_list.h"

#include <array>
#include <chrono>
#include <limits>

#include "engine_log.h"
#include "media/rtp/rtp_port_manager.h"
#include "object_id_counter.h"
#include "stun_message.h"
#include "stun_socket.h"

namespace {
constexpr std::size_t kDatagramLimit = 2048;
// A flood on the request channel must not hold the poll (and the lock).
constexpr int kReadsPerPoll = 64;
constexpr std::int32_t kNone = -1;
}  // namespace

StunServerList::StunServerList(Environment environment) : environment_(std::move(environment)) {}

StunServerList::~StunServerList() {
    StunPollResults results;
    {
        const std::lock_guard lock(mutex_);
        for (auto& [id, server] : servers_) {
            server->stop(results);
        }
        servers_.clear();
    }
    // The client will not hear of them any more; only the ports matter.
    results.events.clear();
    deliver(std::move(results));
}

std::int64_t StunServerList::now() const {
    if (environment_.clockMs) {
        return environment_.clockMs();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

StunServer* StunServerList::find(std::int32_t serverId) {
    const auto found = servers_.find(serverId);
    return found == servers_.end() ? nullptr : found->second.get();
}

template <typename Read>
auto StunServerList::read(std::int32_t serverId, Read&& reader)
    -> std::optional<decltype(reader(std::declval<StunServer&>()))> {
    const std::lock_guard lock(mutex_);
    if (StunServer* server = find(serverId)) {
        return reader(*server);
    }
    return std::nullopt;
}

void StunServerList::deliver(StunPollResults results) {
    for (auto& event : results.events) {
        if (environment_.events) {
            environment_.events->post(std::move(event));
        }
    }
    for (const std::uint16_t port : results.freedPorts) {
        if (environment_.returnPort) {
            environment_.returnPort(port);
        }
    }
}

int StunServerList::add(std::int32_t* serverId) {
    if (serverId == nullptr) {
        return kInvalidArgument;
    }
    const std::int32_t id = NextObjectId().take();
    {
        const std::lock_guard lock(mutex_);
        servers_.emplace(id, std::make_unique<StunServer>(id));
    }
    *serverId = id;
    return kDone;
}

int StunServerList::remove(std::int32_t serverId) {
    StunPollResults results;
    std::unique_ptr<StunServer> removed;
    {
        const std::lock_guard lock(mutex_);
        const auto found = servers_.find(serverId);
        if (found == servers_.end()) {
            return kNotAvailable;
        }
        removed = std::move(found->second);
        servers_.erase(found);
        std::erase_if(serverOfUser_, [&](const auto& entry) { return entry.second == serverId; });
        if (defaultServer_ == serverId) {
            defaultServer_ = kNone;
        }
        removed->stop(results);
    }
    deliver(std::move(results));
    return kDone;
}

int StunServerList::assign(std::int32_t serverId, std::int32_t userId) {
    const bool userKnown =
        userId >= 0 && (!environment_.userKnown || environment_.userKnown(userId));
    const std::lock_guard lock(mutex_);
    if (!userKnown || servers_.count(userId) != 0) {
        return kNotAvailable;
    }
    if (serverId == kNone) {
        serverOfUser_.erase(userId);
        return kDone;
    }
    if (find(serverId) == nullptr) {
        return kNotAvailable;
    }
    serverOfUser_[userId] = serverId;
    return kDone;
}

int StunServerList::setDefault(std::int32_t serverId) {
    const std::lock_guard lock(mutex_);
    if (serverId != kNone && find(serverId) == nullptr) {
        return kNotAvailable;
    }
    defaultServer_ = serverId;
    return kDone;
}

std::int32_t StunServerList::defaultServer() {
    const std::lock_guard lock(mutex_);
    return defaultServer_;
}

int StunServerList::setHost(std::int32_t serverId, const char* host) {
    const std::lock_guard lock(mutex_);
    StunServer* server = find(serverId);
    if (server == nullptr) {
        return kNotAvailable;
    }
    if (host == nullptr || *host == '\0') {
        return kInvalidArgument;
    }
    server->setHost(host);
    return kDone;
}

int StunServerList::setPort(std::int32_t serverId, std::int32_t port) {
    const std::lock_guard lock(mutex_);
    StunServer* server = find(serverId);
    if (server == nullptr) {
        return kNotAvailable;
    }
    if (port <= 0 || port > std::numeric_limits<std::uint16_t>::max()) {
        return kInvalidArgument;
    }
    server->setPort(static_cast<std::uint16_t>(port));
    return kDone;
}

int StunServerList::setRefreshPeriod(std::int32_t serverId, std::int32_t seconds) {
    const std::lock_guard lock(mutex_);
    StunServer* server = find(serverId);
    if (server == nullptr) {
        return kNotAvailable;
    }
    if (seconds <= 0) {
        return kInvalidArgument;
    }
    server->setRefreshPeriodMs(std::int64_t{seconds} * 1000);
    return kDone;
}

int StunServerList::start(std::int32_t serverId) {
    std::string host;
    {
        const std::lock_guard lock(mutex_);
        StunServer* server = find(serverId);
        if (server == nullptr) {
            return kNotAvailable;
        }
        if (server->host().empty() || server->port() == 0) {
            return kInvalidArgument;
        }
        if (!environment_.channel) {
            return kNotAvailable;
        }
        if (!server->needsAddress()) {
            return server->start(*environment_.channel, now()) ? kDone : kNotAvailable;
        }
        host = server->host();
    }
    // The resolver may take seconds; the SIP thread's poll must not wait.
    const std::optional<std::uint32_t> address = StunResolveHost(host);
    if (!address) {
        EngineLog::Write("source/stun_server: StunServer::StartUsingStun: %s does not resolve\n",
                         host.c_str());
    }
    const std::lock_guard lock(mutex_);
    StunServer* server = find(serverId);
    if (server == nullptr) {
        return kNotAvailable;
    }
    if (server->host() == host) {
        server->setAddress(address);
    }
    return server->start(*environment_.channel, now()) ? kDone : kNotAvailable;
}

int StunServerList::stop(std::int32_t serverId) {
    StunPollResults results;
    {
        const std::lock_guard lock(mutex_);
        StunServer* server = find(serverId);
        if (server == nullptr) {
            return kNotAvailable;
        }
        server->stop(results);
    }
    deliver(std::move(results));
    return kDone;
}

int StunServerList::preparePort(std::int32_t userId, void* context) {
    if (!environment_.takePort) {
        return kNotAvailable;
    }
    {
        const std::lock_guard lock(mutex_);
        const auto assigned = serverOfUser_.find(userId);
        StunServer* server = assigned == serverOfUser_.end() ? nullptr : find(assigned->second);
        if (server == nullptr || !server->usable()) {
            return kNotAvailable;
        }
    }
    const std::uint16_t port = environment_.takePort();
    if (port == 0) {
        return kNotAvailable;
    }
    bool mapped = false;
    {
        const std::lock_guard lock(mutex_);
        const auto assigned = serverOfUser_.find(userId);
        if (StunServer* server =
                assigned == serverOfUser_.end() ? nullptr : find(assigned->second)) {
            mapped = server->mapPort(port, {userId, context}, now());
        }
    }
    if (!mapped) {
        environment_.returnPort(port);
        return kNotAvailable;
    }
    return kDone;
}

const char* StunServerList::host(std::int32_t serverId) {
    return read(serverId, [](StunServer& server) { return server.host().c_str(); })
        .value_or(nullptr);
}

std::optional<std::uint16_t> StunServerList::port(std::int32_t serverId) {
    return read(serverId, [](StunServer& server) { return server.port(); });
}

std::optional<StunEndpoint> StunServerList::mapped(std::int32_t serverId) {
    return read(serverId, [](StunServer& server) { return server.mapped(); });
}

std::optional<StunNetworkType> StunServerList::networkType(std::int32_t serverId) {
    return read(serverId, [](StunServer& server) { return server.networkType(); });
}

std::optional<bool> StunServerList::enabled(std::int32_t serverId) {
    return read(serverId,
                [](StunServer& server) { return server.state() != StunServer::State::Stopped; });
}

std::optional<bool> StunServerList::usable(std::int32_t serverId) {
    return read(serverId, [](StunServer& server) { return server.usable(); });
}

bool StunServerList::poll() {
    StunPollResults results;
    bool servers = false;
    {
        const std::lock_guard lock(mutex_);
        if (!environment_.channel) {
            return false;
        }
        servers = !servers_.empty();
        StunChannel& channel = *environment_.channel;
        const std::int64_t nowMs = now();
        std::array<std::uint8_t, kDatagramLimit> buffer;
        StunEndpoint from;
        for (int reads = 0; reads < kReadsPerPoll; ++reads) {
            const auto size = channel.receive(buffer, from);
            if (!size) {
                break;
            }
            if (*size > buffer.size()) {
                continue;
            }
            const auto response = StunMessage::ParseBindingResponse(std::span(buffer).first(*size));
            if (!response) {
                continue;
            }
            for (auto& [id, server] : servers_) {
                if (server->offer(*response, from, channel, nowMs, results)) {
                    break;
                }
            }
        }
        for (auto& [id, server] : servers_) {
            server->poll(channel, nowMs, results);
        }
    }
    deliver(std::move(results));
    return servers;
}

std::optional<StunEndpoint> StunServerList::userMapping(std::int32_t userId) {
    const std::lock_guard lock(mutex_);
    const auto assigned = serverOfUser_.find(userId);
    StunServer* server = assigned == serverOfUser_.end() ? nullptr : find(assigned->second);
    if (server == nullptr || !server->usable()) {
        return std::nullopt;
    }
    return server->mapped();
}

std::optional<std::pair<std::uint16_t, StunEndpoint>> StunServerList::takeMappedPort(
    std::int32_t userId) {
    const std::lock_guard lock(mutex_);
    const auto assigned = serverOfUser_.find(userId);
    StunServer* server = assigned == serverOfUser_.end() ? nullptr : find(assigned->second);
    return server == nullptr ? std::nullopt : server->takeMappedPort(userId);
}
