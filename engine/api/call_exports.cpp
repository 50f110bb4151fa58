// Calls: every operation is offered by call id to the SIP and IAX managers.

#include "engine_state.h"
#include "export_guard.h"
#include "production_engine_factory.h"
#include "ringova_engine.h"
#include "routed_export.h"

extern "C" {

int32_t CallCreate(int32_t userId, const char* destination, int32_t* callId) noexcept {
    if (destination == nullptr || *destination == '\0' || callId == nullptr) {
        return CValue(ProcessEngine().initialised() ? Result::InvalidArgument
                                                    : Result::NotAvailable);
    }
    return routed(
        [&](CallManager& manager) { return manager.callCreate(userId, destination, callId); });
}

int32_t CallRinging(int32_t callId) noexcept {
    return routed([&](CallManager& manager) { return manager.callRinging(callId); });
}

int32_t CallAccept(int32_t callId) noexcept {
    return routed([&](CallManager& manager) { return manager.callAccept(callId); });
}

int32_t CallReject(int32_t callId) noexcept {
    return routed([&](CallManager& manager) { return manager.callReject(callId); });
}

int32_t CallHold(int32_t callId) noexcept {
    return routed([&](CallManager& manager) { return manager.callHold(callId); });
}

int32_t CallUnhold(int32_t callId) noexcept {
    return routed([&](CallManager& manager) { return manager.callUnhold(callId); });
}

int32_t CallHangup(int32_t callId) noexcept {
    return routed([&](CallManager& manager) { return manager.callHangup(callId); });
}

int32_t CallSendDtmf(int32_t callId, int32_t digit) noexcept {
    return routed([&](CallManager& manager) { return manager.callSendDtmf(callId, digit); });
}

int32_t UnatendedCallTransfer(int32_t callId, const char* target) noexcept {
    return routed([&](CallManager& manager) { return manager.unattendedTransfer(callId, target); });
}

int32_t AttendedCallTransfer(int32_t callId, int32_t secondCallId) noexcept {
    return routed(
        [&](CallManager& manager) { return manager.attendedTransfer(callId, secondCallId); });
}

int32_t CallOpenFile(int32_t callId, const char* fileName, int32_t mode) noexcept {
    return routed(
        [&](CallManager& manager) { return manager.callOpenFile(callId, fileName, mode); });
}

int32_t CallStartRecordInFile(int32_t callId) noexcept {
    return routed([&](CallManager& manager) { return manager.callStartRecord(callId); });
}

int32_t CallStopRecordInFile(int32_t callId) noexcept {
    return routed([&](CallManager& manager) { return manager.callStopRecord(callId); });
}

int32_t CallCloseFile(int32_t callId) noexcept {
    return routed([&](CallManager& manager) { return manager.callCloseFile(callId); });
}

// Echo cancellation is switched per user or for the whole engine, never per
// call.
int32_t SetCallECState(int32_t, int32_t) noexcept {
    return CValue(Result::NotAvailable);
}

}  // extern "C"
