#pragma once

#include <cstdint>
#include <vector>

#include "iax_ies.h"

namespace Iax {

class Session;

// What happened on a session, as iax2_get_event hands it out.
enum EventType : int {
    kEventConnect = 0,
    kEventAccept = 1,
    kEventHangup = 2,
    kEventReject = 3,
    kEventVoice = 4,
    kEventDtmf = 5,
    kEventTimeout = 6,
    kEventLagReply = 8,
    kEventRinging = 9,
    kEventPong = 11,
    kEventBusy = 12,
    kEventAnswer = 13,
    kEventAuthReply = 16,
    kEventRegAck = 18,
    kEventUrl = 19,
    kEventTransfer = 21,
    kEventDialplanRequest = 22,
    kEventDialplanReply = 23,
    kEventDial = 24,
    kEventQuelch = 25,
    kEventUnquelch = 26,
    kEventText = 29,
    kEventRegReject = 30,
    kEventTransferRejected = 1001,
    kEventTransferReady = 1003,
};

struct Event {
    EventType type = kEventConnect;
    Session* session = nullptr;
    // The frame's subclass: the DTMF digit, the control or IAX message.
    std::uint32_t subclass = 0;
    std::uint32_t timestamp = 0;
    // Voice: the frame's format; accept: the format the peer chose.
    std::uint32_t format = 0;
    // Voice payload, text or URL.
    std::vector<std::uint8_t> data;
    Ies ies;
    // Authentication reply: whether it answered the challenge correctly.
    bool authenticated = false;
};

}  // namespace Iax
