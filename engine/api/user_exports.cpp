// Users: made by technology, then offered by id to the SIP and IAX managers.

#include <optional>

#include "engine_state.h"
#include "export_guard.h"
#include "media/codec_id.h"
#include "production_engine_factory.h"
#include "ringova_engine.h"
#include "routed_export.h"

extern "C" {

int32_t AddUser(int32_t technology, const char* userName, const char* password, const char* host,
                const char* context, const char* callerId, const char* number) noexcept {
    return GuardedExport(Result::InvalidArgument, [&] {
        const std::optional<int32_t> userId = ProcessEngine().addUser(
            technology, userName, password, host, context, callerId, number);
        return userId ? *userId : CValue(Result::InvalidArgument);
    });
}

int32_t RemoveUser(int32_t userId) noexcept {
    return routed([&](CallManager& manager) { return manager.removeUser(userId); });
}

int32_t RegisterUser(int32_t userId) noexcept {
    return routed([&](CallManager& manager) { return manager.registerUser(userId); });
}

int32_t UnregisterUser(int32_t userId) noexcept {
    return routed([&](CallManager& manager) { return manager.unregisterUser(userId); });
}

// Registrars come from the user's host; a separate one was never offered.
int32_t SetUserSipRegistrar(int32_t, const char*) noexcept {
    return CValue(Result::NotAvailable);
}

int32_t AddUserCodec(int32_t userId, int32_t codec) noexcept {
    if (codec < 0 || codec >= static_cast<int32_t>(CrvMedia::CodecId::Count)) {
        return CValue(ProcessEngine().initialised() ? Result::InvalidArgument
                                                    : Result::NotAvailable);
    }
    return routed([&](CallManager& manager) { return manager.addUserCodec(userId, codec); });
}

int32_t ClearUserCodecList(int32_t userId) noexcept {
    return routed([&](CallManager& manager) { return manager.clearUserCodecList(userId); });
}

int32_t SetUserECState(int32_t userId, int32_t enabled) noexcept {
    return routed([&](CallManager& manager) {
        return manager.setUserEchoCancellation(userId, enabled != 0);
    });
}

}  // extern "C"
