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
    // Nobody will hear of them any more; only the ports matter.
    results.events.clear();
    results.callPorts.clear();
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

StunServer* StunServerList::serverOf(std::int32_t userId) {
    const auto assigned = serverOfUser_.find(userId);
    return assigned == serverOfUser_.end() ? nullptr : find(assigned->second);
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
    for (const auto& [callId, mapped] : results.callPorts) {
        if (environment_.callPortMapped) {
            environment_.callPortMapped(callId, mapped);
        }
    }
}

Result StunServerList::add(std::int32_t* serverId) {
    if (serverId == nullptr) {
        return Result::InvalidArgument;
    }
    const std::int32_t id = NextObjectId().take();
    {
        const std::lock_guard lock(mutex_);
        servers_.emplace(id, std::make_unique<StunServer>(id));
    }
    *serverId = id;
    return Result::Ok;
}

Result StunServerList::remove(std::int32_t serverId) {
    StunPollResults results;
    std::unique_ptr<StunServer> removed;
    {
        const std::lock_guard lock(mutex_);
        const auto found = servers_.find(serverId);
        if (found == servers_.end()) {
            return Result::NotAvailable;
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
    return Result::Ok;
}

Result StunServerList::assign(std::int32_t serverId, std::int32_t userId) {
    const bool userKnown =
        userId >= 0 && (!environment_.userKnown || environment_.userKnown(userId));
    const std::lock_guard lock(mutex_);
    if (!userKnown || servers_.count(userId) != 0) {
        return Result::NotAvailable;
    }
    if (serverId == kNone) {
        serverOfUser_.erase(userId);
        return Result::Ok;
    }
    if (find(serverId) == nullptr) {
        return Result::NotAvailable;
    }
    serverOfUser_[userId] = serverId;
    return Result::Ok;
}

Result StunServerList::setDefault(std::int32_t serverId) {
    const std::lock_guard lock(mutex_);
    if (serverId != kNone && find(serverId) == nullptr) {
        return Result::NotAvailable;
    }
    defaultServer_ = serverId;
    return Result::Ok;
}

std::int32_t StunServerList::defaultServer() {
    const std::lock_guard lock(mutex_);
    return defaultServer_;
}

Result StunServerList::setHost(std::int32_t serverId, const char* host) {
    const std::lock_guard lock(mutex_);
    StunServer* server = find(serverId);
    if (server == nullptr) {
        return Result::NotAvailable;
    }
    if (host == nullptr || *host == '\0') {
        return Result::InvalidArgument;
    }
    server->setHost(host);
    return Result::Ok;
}

Result StunServerList::setPort(std::int32_t serverId, std::int32_t port) {
    const std::lock_guard lock(mutex_);
    StunServer* server = find(serverId);
    if (server == nullptr) {
        return Result::NotAvailable;
    }
    if (port <= 0 || port > std::numeric_limits<std::uint16_t>::max()) {
        return Result::InvalidArgument;
    }
    server->setPort(static_cast<std::uint16_t>(port));
    return Result::Ok;
}

Result StunServerList::setRefreshPeriod(std::int32_t serverId, std::int32_t seconds) {
    const std::lock_guard lock(mutex_);
    StunServer* server = find(serverId);
    if (server == nullptr) {
        return Result::NotAvailable;
    }
    if (seconds <= 0) {
        return Result::InvalidArgument;
    }
    server->setRefreshPeriodMs(std::int64_t{seconds} * 1000);
    return Result::Ok;
}

Result StunServerList::start(std::int32_t serverId) {
    std::string host;
    {
        const std::lock_guard lock(mutex_);
        StunServer* server = find(serverId);
        if (server == nullptr) {
            return Result::NotAvailable;
        }
        if (server->host().empty() || server->port() == 0) {
            return Result::InvalidArgument;
        }
        if (!environment_.channel) {
            return Result::NotAvailable;
        }
        if (!server->needsAddress()) {
            return server->start(*environment_.channel, now()) ? Result::Ok : Result::NotAvailable;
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
        return Result::NotAvailable;
    }
    if (server->host() == host) {
        server->setAddress(address);
    }
    return server->start(*environment_.channel, now()) ? Result::Ok : Result::NotAvailable;
}

Result StunServerList::stop(std::int32_t serverId) {
    StunPollResults results;
    {
        const std::lock_guard lock(mutex_);
        StunServer* server = find(serverId);
        if (server == nullptr) {
            return Result::NotAvailable;
        }
        server->stop(results);
    }
    deliver(std::move(results));
    return Result::Ok;
}

Result StunServerList::preparePort(std::int32_t userId, void* context) {
    if (!environment_.takePort) {
        return Result::NotAvailable;
    }
    {
        const std::lock_guard lock(mutex_);
        const StunServer* server = serverOf(userId);
        if (server == nullptr || !server->usable()) {
            return Result::NotAvailable;
        }
    }
    const std::uint16_t port = environment_.takePort();
    if (port == 0) {
        return Result::NotAvailable;
    }
    bool mapped = false;
    {
        const std::lock_guard lock(mutex_);
        if (StunServer* server = serverOf(userId)) {
            mapped = server->mapPort(port, {userId, context}, now());
        }
    }
    if (!mapped) {
        environment_.returnPort(port);
        return Result::NotAvailable;
    }
    return Result::Ok;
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
    const StunServer* server = serverOf(userId);
    if (server == nullptr || !server->usable()) {
        return std::nullopt;
    }
    return server->mapped();
}

std::optional<std::pair<std::uint16_t, StunEndpoint>> StunServerList::takeMappedPort(
    std::int32_t userId) {
    const std::lock_guard lock(mutex_);
    StunServer* server = serverOf(userId);
    return server == nullptr ? std::nullopt : server->takeMappedPort(userId);
}

bool StunServerList::mapCallPort(std::int32_t userId, std::int32_t callId, std::uint16_t port) {
    const std::lock_guard lock(mutex_);
    StunServer* server = serverOf(userId);
    return server != nullptr && server->mapPort(port, {userId, nullptr, callId}, now());
}

std::optional<StunEndpoint> StunServerList::releaseCallPort(std::int32_t callId) {
    const std::lock_guard lock(mutex_);
    for (auto& [id, server] : servers_) {
        if (auto mapped = server->releaseCallPort(callId)) {
            return mapped;
        }
    }
    return std::nullopt;
}

void StunServerList::forgetUser(std::int32_t userId) {
    StunPollResults results;
    {
        const std::lock_guard lock(mutex_);
        serverOfUser_.erase(userId);
        for (auto& [id, server] : servers_) {
            server->forgetUser(userId, results);
        }
    }
    deliver(std::move(results));
}
