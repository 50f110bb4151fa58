#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "appl_event.h"

// One factory per event kind the signalling layers produce, so that no
// producer spells out which word carries what: the words each factory fills
// are those the dispatcher (appl_event_dispatch.cpp) reads. Any thread.
namespace ApplEvents {

std::unique_ptr<ApplEvent> UserRegistered(std::int32_t userId, const std::string& address);
std::unique_ptr<ApplEvent> UserUnregistered(std::int32_t userId);
std::unique_ptr<ApplEvent> UserRegistrationFailure(std::int32_t userId, std::int32_t cause);

// The client made the call (CallCreate) or a peer offered it (CallCreated).
std::unique_ptr<ApplEvent> CallCreate(std::int32_t callId, std::int32_t userId,
                                      const std::string& destination);
std::unique_ptr<ApplEvent> CallCreated(std::int32_t callId, std::int32_t userId,
                                       const std::string& from);
std::unique_ptr<ApplEvent> CallRinging(std::int32_t callId);
std::unique_ptr<ApplEvent> EarlyMedia(std::int32_t callId, std::int32_t codec);
// byPeer: the peer answered our call; otherwise the client accepted one.
std::unique_ptr<ApplEvent> CallAccept(std::int32_t callId, bool byPeer);
std::unique_ptr<ApplEvent> CallReject(std::int32_t callId, std::int32_t cause);
std::unique_ptr<ApplEvent> CallHangup(std::int32_t callId, std::int32_t cause);
std::unique_ptr<ApplEvent> CallFailure(std::int32_t callId, std::int32_t cause);
std::unique_ptr<ApplEvent> CallCodecNegotiated(std::int32_t callId, std::int32_t codec);
std::unique_ptr<ApplEvent> CallCodecChanged(std::int32_t callId, std::int32_t codec);
std::unique_ptr<ApplEvent> CallTransferSucceeded(std::int32_t callId);
std::unique_ptr<ApplEvent> CallTransferFailure(std::int32_t callId, std::int32_t cause);
std::unique_ptr<ApplEvent> CallRecvText(std::int32_t callId, const std::string& text);
std::unique_ptr<ApplEvent> CallRecvURL(std::int32_t callId, const std::string& url);
// A telephone event the peer sent: the event code (0..15 are the keys).
std::unique_ptr<ApplEvent> CallRecvDTMF(std::int32_t callId, std::uint8_t eventCode);

// The device's levels in dB; callId -1 when they are the device's, not a call's.
std::unique_ptr<ApplEvent> CallAudioLevels(std::int32_t callId, double inputDb, double outputDb);
// A mixer control moved: the device it belongs to and its new value.
std::unique_ptr<ApplEvent> AudioInputLevelChange(std::int32_t device, double volume);
std::unique_ptr<ApplEvent> AudioOutputLevelChange(std::int32_t device, double volume);
std::unique_ptr<ApplEvent> AudioMicBoostChanged(std::int32_t device, std::int32_t boost);

// type: the NAT type as the discovery codes number it.
std::unique_ptr<ApplEvent> StunNetworkDiscovered(std::int32_t serverId, std::int32_t type);
// outcome: 0 when the port was mapped, -1 when it could not be.
std::unique_ptr<ApplEvent> StunPortReady(std::int32_t userId, std::int32_t callId, void* context,
                                         std::int32_t outcome);

// A manager that could not start; category as the manager's failure
// categories number them.
std::unique_ptr<ApplEvent> GeneralFailure(std::int32_t category, const std::string& description);

}  // namespace ApplEvents
