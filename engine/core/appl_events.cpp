#include "appl_events.h"

namespace ApplEvents {

namespace {

std::unique_ptr<ApplEvent> About(EventKind kind, std::int32_t id) {
    auto event = std::make_unique<ApplEvent>(kind);
    event->setNumber(0, id);
    return event;
}

std::unique_ptr<ApplEvent> WithNumber(EventKind kind, std::int32_t id, std::int32_t value) {
    auto event = About(kind, id);
    event->setNumber(2, value);
    return event;
}

}  // namespace

std::unique_ptr<ApplEvent> UserRegistered(std::int32_t userId, const std::string& address) {
    auto event = About(EventKind::UserRegistered, userId);
    event->setNumber(1, 1).setNumber(2, 0).setText(3, address.c_str());
    event->setNumber(4, -1).setNumber(5, -1);
    return event;
}

std::unique_ptr<ApplEvent> UserUnregistered(std::int32_t userId) {
    return About(EventKind::UserUnregistered, userId);
}

std::unique_ptr<ApplEvent> UserRegistrationFailure(std::int32_t userId, std::int32_t cause) {
    auto event = WithNumber(EventKind::UserRegistrationFailure, userId, cause);
    event->setNumber(1, 0);
    return event;
}

std::unique_ptr<ApplEvent> CallCreate(std::int32_t callId, std::int32_t userId,
                                      const std::string& destination) {
    auto event = WithNumber(EventKind::CallCreate, callId, userId);
    event->setText(3, destination.c_str());
    return event;
}

std::unique_ptr<ApplEvent> CallCreated(std::int32_t callId, std::int32_t userId,
                                       const std::string& from) {
    auto event = WithNumber(EventKind::CallCreated, callId, userId);
    event->setText(3, from.c_str());
    return event;
}

std::unique_ptr<ApplEvent> CallRinging(std::int32_t callId) {
    return About(EventKind::CallRinging, callId);
}

std::unique_ptr<ApplEvent> EarlyMedia(std::int32_t callId, std::int32_t codec) {
    return WithNumber(EventKind::EarlyMedia, callId, codec);
}

std::unique_ptr<ApplEvent> CallAccept(std::int32_t callId, bool byPeer) {
    return WithNumber(EventKind::CallAccept, callId, byPeer ? 1 : 0);
}

std::unique_ptr<ApplEvent> CallReject(std::int32_t callId, std::int32_t cause) {
    return WithNumber(EventKind::CallReject, callId, cause);
}

std::unique_ptr<ApplEvent> CallHangup(std::int32_t callId, std::int32_t cause) {
    return WithNumber(EventKind::CallHangup, callId, cause);
}

std::unique_ptr<ApplEvent> CallFailure(std::int32_t callId, std::int32_t cause) {
    return WithNumber(EventKind::CallFailure, callId, cause);
}

std::unique_ptr<ApplEvent> CallCodecNegotiated(std::int32_t callId, std::int32_t codec) {
    return WithNumber(EventKind::CallCodecNegotiated, callId, codec);
}

std::unique_ptr<ApplEvent> CallCodecChanged(std::int32_t callId, std::int32_t codec) {
    return WithNumber(EventKind::CallCodecChanged, callId, codec);
}

std::unique_ptr<ApplEvent> CallRecvDTMF(std::int32_t callId, std::uint8_t eventCode) {
    return WithNumber(EventKind::CallRecvDTMF, callId, eventCode);
}

std::unique_ptr<ApplEvent> CallAudioLevels(std::int32_t callId, double inputDb, double outputDb) {
    auto event = About(EventKind::CallAudioLevels, callId);
    event->setReal(2, inputDb).setReal(4, outputDb);
    return event;
}

std::unique_ptr<ApplEvent> AudioInputLevelChange(std::int32_t device, double volume) {
    auto event = About(EventKind::AudioInputLevelChange, device);
    event->setReal(2, volume);
    return event;
}

std::unique_ptr<ApplEvent> AudioOutputLevelChange(std::int32_t device, double volume) {
    auto event = About(EventKind::AudioOutputLevelChange, device);
    event->setReal(2, volume);
    return event;
}

std::unique_ptr<ApplEvent> AudioMicBoostChanged(std::int32_t device, std::int32_t boost) {
    return WithNumber(EventKind::AudioMicBoostChanged, device, boost);
}

std::unique_ptr<ApplEvent> StunNetworkDiscovered(std::int32_t serverId, std::int32_t type) {
    auto event = About(EventKind::StunNetworkDiscovered, serverId);
    event->setNumber(1, type);
    return event;
}

std::unique_ptr<ApplEvent> StunPortReady(std::int32_t userId, std::int32_t callId, void* context,
                                         std::int32_t outcome) {
    auto event = About(EventKind::StunPortReady, userId);
    event->setNumber(1, callId).setPointer(2, context).setNumber(3, outcome);
    return event;
}

std::unique_ptr<ApplEvent> CallTransferSucceeded(std::int32_t callId) {
    return About(EventKind::CallTransferSucceeded, callId);
}

std::unique_ptr<ApplEvent> CallTransferFailure(std::int32_t callId, std::int32_t cause) {
    return WithNumber(EventKind::CallTransferFailure, callId, cause);
}

std::unique_ptr<ApplEvent> CallRecvText(std::int32_t callId, const std::string& text) {
    auto event = About(EventKind::CallRecvText, callId);
    event->setText(2, text.c_str());
    return event;
}

std::unique_ptr<ApplEvent> CallRecvURL(std::int32_t callId, const std::string& url) {
    auto event = About(EventKind::CallRecvURL, callId);
    event->setText(2, url.c_str());
    return event;
}

std::unique_ptr<ApplEvent> GeneralFailure(std::int32_t category, const std::string& description) {
    auto event = About(EventKind::GeneralFailure, category);
    event->setText(1, description.c_str());
    return event;
}

}  // namespace ApplEvents
