#include "engine_callbacks.h"

#include "corvane_voip_library.h"
#include "engine_event_sink.h"

namespace {

TEngineEventSink* sink = nullptr;

QString Text(const char* text) {
    return text != nullptr ? QString::fromUtf8(text) : QString();
}

// An exception must not unwind into the engine's C frames.
template <typename Handler>
void Deliver(Handler&& handler) noexcept {
    if (sink == nullptr) return;
    try {
        handler(*sink);
    } catch (...) {
    }
}

}  // namespace

void TEngineCallbacks::Register(const TCorvaneVoipLibrary& lib, TEngineEventSink* target) {
    sink = target;
    lib.SetUserRegisteredCbk([](int32_t user, const char* text, int32_t fresh, int32_t old) {
        Deliver([&](TEngineEventSink& s) { s.OnUserRegistered(user, Text(text), fresh, old); });
    });
    lib.SetUserUnregisteredCbk(
        [](int32_t user) { Deliver([&](TEngineEventSink& s) { s.OnUserUnregistered(user); }); });
    lib.SetUserRegistrationFailureCbk([](int32_t user, int32_t registering, int32_t cause) {
        Deliver(
            [&](TEngineEventSink& s) { s.OnUserRegistrationFailure(user, registering, cause); });
    });
    lib.SetEarlyMediaCbk(
        [](int32_t call, int32_t) { Deliver([&](TEngineEventSink& s) { s.OnEarlyMedia(call); }); });
    lib.SetCallCodecNegotiatedCbk([](int32_t call, int32_t codec) {
        Deliver([&](TEngineEventSink& s) { s.OnCallCodecNegotiated(call, codec); });
    });
    lib.SetCallRingingCbk(
        [](int32_t call) { Deliver([&](TEngineEventSink& s) { s.OnCallRinging(call); }); });
    lib.SetCallRejectCbk([](int32_t call, int32_t cause) {
        Deliver([&](TEngineEventSink& s) { s.OnCallReject(call, cause); });
    });
    lib.SetCallHoldCbk(
        [](int32_t call) { Deliver([&](TEngineEventSink& s) { s.OnCallHold(call); }); });
    lib.SetCallUnholdCbk(
        [](int32_t call) { Deliver([&](TEngineEventSink& s) { s.OnCallUnhold(call); }); });
    lib.SetCallHangupCbk([](int32_t call, int32_t cause) {
        Deliver([&](TEngineEventSink& s) { s.OnCallHangup(call, cause); });
    });
    lib.SetCallTransferCbk([](int32_t call, const char* to) {
        Deliver([&](TEngineEventSink& s) { s.OnCallTransfer(call, Text(to)); });
    });
    lib.SetCallTransferSucceededCbk([](int32_t call) {
        Deliver([&](TEngineEventSink& s) { s.OnCallTransferSucceeded(call); });
    });
    lib.SetCallTransferFailureCbk([](int32_t call, int32_t cause) {
        Deliver([&](TEngineEventSink& s) { s.OnCallTransferFailure(call, cause); });
    });
    lib.SetCallRecvAudioCbk([](int32_t call, RingovaAudioBuffer*) {
        Deliver([&](TEngineEventSink& s) { s.OnCallRecvAudio(call); });
    });
    lib.SetCallSendAudioCbk([](int32_t call, RingovaAudioBuffer*) {
        Deliver([&](TEngineEventSink& s) { s.OnCallSendAudio(call); });
    });
    lib.SetCallRecvDTMFCbk([](int32_t call, uint8_t digit) {
        Deliver([&](TEngineEventSink& s) { s.OnCallRecvDTMF(call, digit); });
    });
    lib.SetCallCodecChangedCbk([](int32_t call, int32_t codec) {
        Deliver([&](TEngineEventSink& s) { s.OnCallCodecChanged(call, codec); });
    });
    lib.SetCallFailureCbk([](int32_t call, int32_t cause) {
        Deliver([&](TEngineEventSink& s) { s.OnCallFailure(call, cause); });
    });
    lib.SetUnknownCallCbk([](int32_t call, const char* number, const char*) {
        Deliver([&](TEngineEventSink& s) { s.OnUnknownCall(call, Text(number)); });
    });
    lib.SetCallRecvURLCbk([](int32_t call, const char* url) {
        Deliver([&](TEngineEventSink& s) { s.OnCallRecvURL(call, Text(url)); });
    });
    lib.SetCallRecvTextCbk([](int32_t call, const char* text) {
        Deliver([&](TEngineEventSink& s) { s.OnCallRecvText(call, Text(text)); });
    });
    lib.SetCallCreateCbk([](int32_t user, int32_t call, const char* number) {
        Deliver([&](TEngineEventSink& s) { s.OnCallCreate(user, call, Text(number)); });
    });
    lib.SetCallCreatedCbk([](int32_t user, int32_t call, const char* number) {
        Deliver([&](TEngineEventSink& s) { s.OnCallCreated(user, call, Text(number)); });
    });
    lib.SetCallAcceptCbk([](int32_t call, int32_t codec, int32_t same) {
        Deliver([&](TEngineEventSink& s) { s.OnCallAccept(call, codec, same); });
    });
    lib.SetCallAudioLevelsCbk([](int32_t call, double input, double output) {
        Deliver([&](TEngineEventSink& s) { s.OnCallAudioLevels(call, input, output); });
    });
    lib.SetCallLeftConference([](int32_t conference, int32_t call) {
        Deliver([&](TEngineEventSink& s) { s.OnCallLeftConference(conference, call); });
    });
    lib.SetStunNetworkDiscoveredCbk([](int32_t server, int32_t type) {
        Deliver([&](TEngineEventSink& s) { s.OnStunNetworkDiscovered(server, type); });
    });
    lib.SetStunPortReadyCbk([](int32_t user, int32_t call, void* context, int32_t) {
        Deliver([&](TEngineEventSink& s) { s.OnStunPortReady(user, call, context); });
    });
    lib.SetDebugLogCbk(
        [](const char* text) { Deliver([&](TEngineEventSink& s) { s.OnDebugLog(Text(text)); }); });
}

void TEngineCallbacks::Detach() {
    sink = nullptr;
}
