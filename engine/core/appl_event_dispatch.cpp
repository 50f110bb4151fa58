#include "appl_event_dispatch.h"

#include <array>

#include "appl_event.h"
#include "appl_event_handler.h"

namespace {

using Dispatch = void (*)(const ApplEvent&, ApplEventHandler&);
using E = const ApplEvent&;
using H = ApplEventHandler&;

std::uint8_t lowByte(E e, std::size_t index) {
    return static_cast<std::uint8_t>(e.number(index) & 0xFF);
}

// Indexed by EventKind; a null entry consumes the record silently.
// clang-format off
constexpr std::array<Dispatch, kEventKindCount> kDispatchTable = {
    /* 0 */ [](E e, H h) { h.UserRegistered(e.number(0), e.text(3), e.number(4), e.number(5)); },
    /* 1 */ [](E e, H h) { h.UserUnregistered(e.number(0)); },
    /* 2 */ nullptr,
    /* 3 */ [](E e, H h) { h.UserRegistrationFailure(e.number(0), e.number(1) != 0 ? 1 : 0, e.number(2)); },
    /* 4 */ [](E e, H h) { h.CallCreate(e.number(2), e.number(0), e.text(3)); },
    /* 5 */ [](E e, H h) { h.CallCreated(e.number(2), e.number(0), e.text(3)); },
    /* 6 */ [](E e, H h) { h.CallRinging(e.number(0)); },
    /* 7 */ [](E e, H h) { h.EarlyMedia(e.number(0), e.number(2)); },
    /* 8 */ [](E e, H h) { h.CallAccept(e.number(0), e.number(2), e.number(2)); },
    /* 9 */ [](E e, H h) { h.CallReject(e.number(0), e.number(2)); },
    /* 10 */ [](E e, H h) { h.CallHold(e.number(0)); },
    /* 11 */ [](E e, H h) { h.CallUnhold(e.number(0)); },
    /* 12 */ [](E e, H h) { h.CallHangup(e.number(0), e.number(2)); },
    /* 13 */ [](E e, H h) { h.CallTransfer(e.number(0), e.text(2)); },
    /* 14 */ [](E e, H h) { h.CallTransferSucceeded(e.number(0)); },
    /* 15 */ [](E e, H h) { h.CallTransferFailure(e.number(0), e.number(2)); },
    /* 16 */ nullptr,
    /* 17 */ [](E e, H h) { h.CallCodecChanged(e.number(0), e.number(2)); },
    /* 18 */ [](E e, H h) { h.CallCodecNegotiated(e.number(0), e.number(2)); },
    /* 19 */ [](E e, H h) { h.CallRecvURL(e.number(0), e.text(2)); },
    /* 20 */ [](E e, H h) { h.CallRecvText(e.number(0), e.text(2)); },
    /* 21 */ [](E e, H h) { h.CallAudioLevels(e.number(0), e.real(2), e.real(4)); },
    /* 22 */ [](E e, H h) { h.CallFailure(e.number(0), e.number(2)); },
    /* 23 */ [](E e, H h) { h.UnknownCall(e.number(0), e.text(2), e.text(3)); },
    /* 24 */ [](E e, H h) { h.CallSendAudio(e.number(0), e.audio(2)); },
    /* 25 */ [](E e, H h) { h.CallRecvAudio(e.number(0), e.audio(2)); },
    /* 26 */ [](E e, H h) { h.CallRecvDTMF(e.number(0), lowByte(e, 2)); },
    /* 27 */ [](E e, H h) { h.CallFailure(e.number(0), e.number(2)); },
    /* 28 */ [](E e, H h) { h.CallLeftConference(e.number(0), e.number(1)); },
    /* 29 */ [](E e, H h) { h.IMSubscriberAdd(e.number(0), e.text(1)); },
    /* 30 */ [](E e, H h) { h.IMSubscriberDel(e.number(0)); },
    /* 31 */ [](E e, H h) { h.IMSubsriberFailure(e.number(0), e.text(1)); },
    /* 32 */ [](E e, H h) { h.IMRegistered(e.number(0), e.text(1)); },
    /* 33 */ [](E e, H h) { h.IMUnregistered(e.number(0)); },
    /* 34 */ [](E e, H h) { h.IMRegistrationFailure(e.number(0), e.text(1)); },
    /* 35 */ [](E e, H h) { h.IMBuddyStatusChanged(e.number(0), e.number(1)); },
    /* 36 */ [](E e, H h) { h.IMBuddyReceivedMessage(e.number(0), e.text(1)); },
    /* 37 */ [](E e, H h) { h.IMUnknownBuddyReceivedMessage(e.text(1), e.text(2)); },
    /* 38 */ [](E e, H h) { h.IMBuddyMessageFailure(e.number(0), e.text(1)); },
    /* 39 */ [](E e, H h) { h.AudioDeviceAdded(e.text(0), e.number(1), lowByte(e, 2)); },
    /* 40 */ [](E e, H h) { h.AudioDeviceRemoved(e.text(0)); },
    /* 41 */ [](E e, H h) { h.AudioInputLevelChange(lowByte(e, 0), e.real(2)); },
    /* 42 */ [](E e, H h) { h.AudioOutputLevelChange(lowByte(e, 0), e.real(2)); },
    /* 43 */ [](E e, H h) { h.AudioMicBoostChanged(lowByte(e, 0), e.number(2)); },
    /* 44 */ [](E e, H h) { h.StunNetworkDiscovered(e.number(0), e.number(1)); },
    /* 45 */ [](E e, H h) { h.StunPortReady(e.number(0), e.number(1), e.pointer(2), e.number(3)); },
    /* 46 */ [](E e, H h) { h.DebugLog(e.text(0)); },
    /* 47 */ [](E e, H h) { h.GeneralFailure(e.number(0), e.text(1)); },
};
// clang-format on

}  // namespace

void DispatchApplEvent(const ApplEvent& event, ApplEventHandler& handler) {
    const std::int32_t kind = event.kind();
    if (kind < 0 || kind >= kEventKindCount) {
        return;
    }
    if (const Dispatch dispatch = kDispatchTable[static_cast<std::size_t>(kind)]) {
        dispatch(event, handler);
    }
}
