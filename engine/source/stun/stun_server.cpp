#include "stun_server.h"

#include <utility>

#include "appl_events.h"
#include "engine_log.h"

namespace {

constexpr std::int32_t kNoCall = -1;

// The fourth value of a port report: whether the port was mapped.
constexpr std::int32_t kPortMapped = 0;
constexpr std::int32_t kPortNotMapped = -1;

std::unique_ptr<ApplEvent> PortReport(const StunPortMapping& mapping, std::int32_t outcome) {
    return ApplEvents::StunPortReady(mapping.requester().userId, -1, mapping.requester().context,
                                     outcome);
}

}  // namespace

StunServer::~StunServer() = default;

std::string StunServer::name() const {
    return host_ + ':' + std::to_string(port_);
}

bool StunServer::start(StunChannel& channel, std::int64_t nowMs) {
    if (host_.empty() || port_ == 0 || needsAddress()) {
        return false;
    }
    const StunEndpoint server{*hostAddress_, port_};
    if (state_ == State::Discovered && server == server_) {
        return true;
    }
    server_ = server;
    EngineLog::Write("source/stun_server: StunServer::StartUsingStun: %s\n", name().c_str());
    if (!send(discovery_.start(), channel, nowMs)) {
        request_.reset();
        return false;
    }
    state_ = State::Discovering;
    lastTimeMs_ = nowMs;
    reported_ = false;
    return true;
}

void StunServer::stop(StunPollResults& results) {
    if (state_ != State::Stopped) {
        EngineLog::Write("source/stun_server: StunServer::StopUsingStun: %s disabled\n",
                         name().c_str());
    }
    state_ = State::Stopped;
    discovery_ = StunDiscovery{};
    request_.reset();
    while (!ports_.empty()) {
        closePort(ports_.begin(), results);
    }
}

bool StunServer::send(const StunDiscovery::Request& request, StunChannel& channel,
                      std::int64_t nowMs) {
    const std::optional<StunEndpoint>& other = discovery_.otherAddress();
    const bool needsOther = request.target == StunDiscovery::Target::OtherAddress ||
                            request.changeIp || request.changePort;
    if (needsOther && !other) {
        return false;
    }
    const StunEndpoint destination =
        request.target == StunDiscovery::Target::Server ? server_ : *other;
    StunEndpoint expected = destination;
    if (request.changeIp) {
        expected = *other;
    } else if (request.changePort) {
        expected.port = other->port;
    }
    request_.emplace(destination, expected, request.changeIp, request.changePort, nowMs);
    return channel.send(destination, request_->request());
}

bool StunServer::offer(const StunMessage::BindingResponse& response, const StunEndpoint& from,
                       StunChannel& channel, std::int64_t nowMs, StunPollResults& results) {
    if (!request_ || !request_->accepts(response, from)) {
        return false;
    }
    request_.reset();
    EngineLog::Write(
        "source/stun_server: PollStun: received reply, mapped address: %s, changed address: %s\n",
        response.mapped.text().c_str(),
        response.changed ? response.changed->text().c_str() : "none");
    if (state_ == State::Refreshing) {
        mapped_ = response.mapped;
        state_ = State::Discovered;
        lastTimeMs_ = nowMs;
        return true;
    }
    if (state_ != State::Discovering) {
        return true;
    }
    const StunDiscovery::Outcome outcome =
        discovery_.onResponse(response.mapped, response.changed, channel.localTowards(server_));
    if (outcome.next) {
        EngineLog::Write("source/stun_server: PollStun: discovery state changed to code %d\n",
                         discovery_.step());
        send(*outcome.next, channel, nowMs);
        lastTimeMs_ = nowMs;
    } else {
        finishDiscovery(*outcome.type, nowMs, results);
    }
    return true;
}

void StunServer::finishDiscovery(StunNetworkType type, std::int64_t nowMs,
                                 StunPollResults& results) {
    const bool changed = !reported_ || type != networkType_;
    networkType_ = type;
    mapped_ = discovery_.firstMapped();
    state_ = State::Discovered;
    lastTimeMs_ = nowMs;
    request_.reset();
    EngineLog::Write("source/stun_server: PollStun: discovery done, code %d, address %s\n",
                     static_cast<int>(type), mapped_.text().c_str());
    if (changed) {
        reported_ = true;
        results.events.push_back(
            ApplEvents::StunNetworkDiscovered(id_, static_cast<std::int32_t>(type)));
    }
}

void StunServer::poll(StunChannel& channel, std::int64_t nowMs, StunPollResults& results) {
    pollDiscovery(channel, nowMs, results);
    pollPorts(nowMs, results);
}

void StunServer::pollDiscovery(StunChannel& channel, std::int64_t nowMs, StunPollResults& results) {
    if (state_ == State::Stopped) {
        return;
    }
    const bool periodOver = nowMs >= lastTimeMs_ + refreshPeriodMs_;
    if (state_ == State::Discovered) {
        if (!periodOver) {
            return;
        }
        // A server that was unreachable or answered wrongly is asked the
        // whole way again: it may be back, or the network may have changed.
        if (networkType_ == StunNetworkType::Blocked || networkType_ == StunNetworkType::Unknown) {
            EngineLog::Write("source/stun_server: PollStun: restarting discovery\n");
            send(discovery_.start(), channel, nowMs);
            state_ = State::Discovering;
        } else {
            send({}, channel, nowMs);
            state_ = State::Refreshing;
        }
        lastTimeMs_ = nowMs;
        return;
    }
    if (request_) {
        if (request_->timedOut(nowMs)) {
            EngineLog::Write("source/stun_server: PollStun: request timed out\n");
            request_.reset();
            if (state_ == State::Discovering) {
                const StunDiscovery::Outcome outcome = discovery_.onTimeout();
                if (outcome.next) {
                    send(*outcome.next, channel, nowMs);
                    lastTimeMs_ = nowMs;
                } else {
                    finishDiscovery(*outcome.type, nowMs, results);
                }
            }
        } else if (request_->resendDue(nowMs)) {
            channel.send(request_->destination(), request_->request());
        }
        return;
    }
    if (periodOver) {
        EngineLog::Write("source/stun_server: PollStun: restarting discovery\n");
        send(state_ == State::Discovering ? discovery_.start() : StunDiscovery::Request{}, channel,
             nowMs);
        lastTimeMs_ = nowMs;
    }
}

bool StunServer::mapPort(std::uint16_t localPort, const StunPortMapping::Requester& requester,
                         std::int64_t nowMs) {
    if (!usable() || ports_.count(localPort) != 0) {
        return false;
    }
    auto mapping = StunPortMapping::Open(localPort, server_, requester, nowMs);
    if (!mapping) {
        return false;
    }
    ports_.emplace(localPort, std::move(mapping));
    return true;
}

void StunServer::pollPorts(std::int64_t nowMs, StunPollResults& results) {
    for (auto entry = ports_.begin(); entry != ports_.end();) {
        StunPortMapping& mapping = *entry->second;
        const StunPortMapping::Progress progress = mapping.poll(nowMs, refreshPeriodMs_);
        if (progress == StunPortMapping::Progress::Failed) {
            closePort(entry++, results);
            continue;
        }
        if (progress == StunPortMapping::Progress::Resolved && !mapping.reported) {
            mapping.reported = true;
            if (mapping.requester().callId == kNoCall) {
                results.events.push_back(PortReport(mapping, kPortMapped));
            } else {
                results.callPorts.push_back({mapping.requester().callId, mapping.mapped()});
            }
        }
        ++entry;
    }
}

void StunServer::closePort(
    std::map<std::uint16_t, std::unique_ptr<StunPortMapping>>::iterator entry,
    StunPollResults& results) {
    // Whoever waits for the port hears of the failure, so that a call held
    // back for the mapping goes ahead without one.
    const StunPortMapping::Requester& requester = entry->second->requester();
    if (requester.callId != kNoCall) {
        if (!entry->second->reported) {
            results.callPorts.push_back({requester.callId, {}});
        }
    } else {
        if (!entry->second->reported) {
            results.events.push_back(PortReport(*entry->second, kPortNotMapped));
        }
        results.freedPorts.push_back(entry->first);
    }
    ports_.erase(entry);
}

std::optional<std::pair<std::uint16_t, StunEndpoint>> StunServer::takeMappedPort(
    std::int32_t userId) {
    for (auto entry = ports_.begin(); entry != ports_.end(); ++entry) {
        const StunPortMapping& mapping = *entry->second;
        if (mapping.requester().userId == userId && mapping.requester().callId == kNoCall &&
            mapping.mapped() && mapping.mapped()->port != 0) {
            auto taken = std::make_pair(entry->first, *mapping.mapped());
            ports_.erase(entry);
            return taken;
        }
    }
    return std::nullopt;
}

std::optional<StunEndpoint> StunServer::releaseCallPort(std::int32_t callId) {
    for (auto entry = ports_.begin(); entry != ports_.end(); ++entry) {
        if (entry->second->requester().callId == callId) {
            const std::optional<StunEndpoint> mapped = entry->second->mapped();
            ports_.erase(entry);
            return mapped;
        }
    }
    return std::nullopt;
}

void StunServer::forgetUser(std::int32_t userId, StunPollResults& results) {
    std::erase_if(ports_, [&](const auto& entry) {
        const StunPortMapping::Requester& requester = entry.second->requester();
        if (requester.userId != userId || requester.callId != kNoCall) {
            return false;
        }
        results.freedPorts.push_back(entry.first);
        return true;
    });
}
