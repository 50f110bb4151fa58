// STUN servers: settings, discovery and port mapping, through the engine's
// server list.

#include <cstdint>

#include "engine_state.h"
#include "export_guard.h"
#include "production_engine_factory.h"
#include "ringova_engine.h"
#include "stun_server_list.h"

namespace {

constexpr int32_t kUnknownType = 255;
constexpr int32_t kUnknownState = -1;

// Runs body on the engine's server list; `stopped` while the engine has none.
template <typename Answer, typename Body>
Answer WithStun(Answer stopped, Body&& body) noexcept {
    return Guarded<Answer>(stopped, [&]() -> Answer {
        EngineState& engine = ProcessEngine();
        StunServerList* servers = engine.initialised() ? engine.stunServers() : nullptr;
        return servers != nullptr ? CValue(body(*servers)) : stopped;
    });
}

}  // namespace

extern "C" {

int32_t AddStunServer(int32_t* serverId) noexcept {
    return WithStun(CValue(Result::NotAvailable),
                    [&](StunServerList& servers) { return servers.add(serverId); });
}

int32_t RemoveStunServer(int32_t serverId) noexcept {
    return WithStun(CValue(Result::NotAvailable),
                    [&](StunServerList& servers) { return servers.remove(serverId); });
}

int32_t AssignStunServer(int32_t serverId, int32_t userId) noexcept {
    return WithStun(CValue(Result::NotAvailable),
                    [&](StunServerList& servers) { return servers.assign(serverId, userId); });
}

int32_t SetDefaultStunServer(int32_t serverId) noexcept {
    return WithStun(CValue(Result::NotAvailable),
                    [&](StunServerList& servers) { return servers.setDefault(serverId); });
}

int32_t SetStunServer(int32_t serverId, const char* host) noexcept {
    return WithStun(CValue(Result::NotAvailable),
                    [&](StunServerList& servers) { return servers.setHost(serverId, host); });
}

int32_t SetStunPort(int32_t serverId, int32_t port) noexcept {
    return WithStun(CValue(Result::NotAvailable),
                    [&](StunServerList& servers) { return servers.setPort(serverId, port); });
}

int32_t SetStunRefreshPeriod(int32_t serverId, int32_t seconds) noexcept {
    return WithStun(CValue(Result::NotAvailable), [&](StunServerList& servers) {
        return servers.setRefreshPeriod(serverId, seconds);
    });
}

int32_t StartStunResolve(int32_t serverId) noexcept {
    return WithStun(CValue(Result::NotAvailable),
                    [&](StunServerList& servers) { return servers.start(serverId); });
}

int32_t StopStunResolve(int32_t serverId) noexcept {
    return WithStun(CValue(Result::NotAvailable),
                    [&](StunServerList& servers) { return servers.stop(serverId); });
}

const char* GetStunServer(int32_t serverId) noexcept {
    return WithStun<const char*>(nullptr,
                                 [&](StunServerList& servers) { return servers.host(serverId); });
}

int32_t GetStunPort(int32_t serverId) noexcept {
    return WithStun(
        0, [&](StunServerList& servers) -> int32_t { return servers.port(serverId).value_or(0); });
}

int32_t GetStunResolvedAddress(int32_t serverId) noexcept {
    return WithStun(kUnknownState, [&](StunServerList& servers) -> int32_t {
        const auto mapped = servers.mapped(serverId);
        return mapped ? static_cast<int32_t>(mapped->address) : kUnknownState;
    });
}

int32_t GetStunResolvedPort(int32_t serverId) noexcept {
    return WithStun(0, [&](StunServerList& servers) -> int32_t {
        const auto mapped = servers.mapped(serverId);
        return mapped ? mapped->port : 0;
    });
}

int32_t GetStunNetworkType(int32_t serverId) noexcept {
    return WithStun(kUnknownType, [&](StunServerList& servers) -> int32_t {
        const auto type = servers.networkType(serverId);
        return type ? static_cast<int32_t>(*type) : kUnknownType;
    });
}

int32_t IsStunEnabled(int32_t serverId) noexcept {
    return WithStun(kUnknownState, [&](StunServerList& servers) -> int32_t {
        const auto enabled = servers.enabled(serverId);
        return enabled ? static_cast<int32_t>(*enabled) : kUnknownState;
    });
}

int32_t IsStunResolved(int32_t serverId) noexcept {
    return WithStun(kUnknownState, [&](StunServerList& servers) -> int32_t {
        const auto usable = servers.usable(serverId);
        return usable ? static_cast<int32_t>(*usable) : kUnknownState;
    });
}

int32_t PrepareStunPort(int32_t userId, void* context) noexcept {
    return WithStun(CValue(Result::NotAvailable),
                    [&](StunServerList& servers) { return servers.preparePort(userId, context); });
}

}  // extern "C"
