// The layer's receive path: find the session, decrypt, keep the sequence,
// acknowledge, and turn the frame into an event or handle it here.
#include <algorithm>

#include "iax_layer.h"
#include "iax_protocol.h"
#include "iax_trunk_frame.h"

namespace Iax {

namespace {

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_family == AF_INET && a.sin_port == b.sin_port &&
           a.sin_addr.s_addr == b.sin_addr.s_addr;
}

struct EventFor {
    std::uint8_t subclass;
    EventType event;
};

// Messages that only become an event.
constexpr EventFor kIaxEvents[] = {
    {kHangup, kEventHangup},       {kReject, kEventReject},     {kLagRp, kEventLagReply},
    {kQuelch, kEventQuelch},       {kUnquelch, kEventUnquelch}, {kDpReq, kEventDialplanRequest},
    {kDpRep, kEventDialplanReply}, {kDial, kEventDial},         {kTransfer, kEventTransfer},
};

constexpr EventFor kControlEvents[] = {
    {kHangupControl, kEventHangup}, {kRinging, kEventRinging},
    {kAnswer, kEventAnswer},        {kBusy, kEventBusy},
    {kCongestion, kEventBusy},
};

// Messages a peer may send that need nothing from this side but the
// acknowledgement.
constexpr std::uint8_t kIaxIgnored[] = {kAck,       kInval,     kRegReq,  kRegRel, kMwi,
                                        kUnsupport, kProvision, kFwDownl, kFwData};

template <typename Table>
const EventFor* Lookup(const Table& table, std::uint32_t subclass) {
    const auto found =
        std::find_if(std::begin(table), std::end(table),
                     [subclass](const EventFor& row) { return row.subclass == subclass; });
    return found == std::end(table) ? nullptr : &*found;
}

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace

const Layer::IaxHandler Layer::kIaxHandlers[] = {
    {kNew, &Layer::OnNew},
    {kPing, &Layer::OnPing},
    {kPong, &Layer::OnPong},
    {kPoke, &Layer::OnPoke},
    {kLagRq, &Layer::OnLagRequest},
    {kVnak, &Layer::OnVnak},
    {kAccept, &Layer::OnAccept},
    {kAuthReq, &Layer::OnAuthRequest},
    {kAuthRep, &Layer::OnAuthReply},
    {kRegAuth, &Layer::OnRegAuth},
    {kRegAck, &Layer::OnRegAck},
    {kRegRej, &Layer::OnRegReject},
    {kTxReq, &Layer::OnTransferRequest},
    {kTxCnt, &Layer::OnTransferConnect},
    {kTxAcc, &Layer::OnTransferAccept},
    {kTxReady, &Layer::OnTransferReady},
    {kTxRel, &Layer::OnTransferRelease},
    {kTxRej, &Layer::OnTransferReject},
};

Session* Layer::FindForFull(std::uint16_t source, std::uint16_t destination,
                            const sockaddr_in& from) {
    for (const auto& owned : sessions_) {
        Session& session = *owned;
        if (destination == 0) {
            // A repeated first frame of a call this side already answered.
            if (session.peerCallNumber == source && SameAddress(session.peer, from))
                return &session;
            continue;
        }
        if (session.CallNumber() != destination) continue;
        if (SameAddress(session.peer, from) &&
            (session.peerCallNumber == 0 || session.peerCallNumber == source)) {
            return &session;
        }
        if (session.transferState != Session::TransferState::kNone &&
            SameAddress(session.transferPeer, from)) {
            return &session;
        }
    }
    return nullptr;
}

Session* Layer::FindForMini(std::uint16_t source, const sockaddr_in& from) {
    for (const auto& owned : sessions_) {
        if (owned->peerCallNumber == source && SameAddress(owned->peer, from) && !owned->closing) {
            return owned.get();
        }
    }
    return nullptr;
}

void Layer::HandleDatagram(std::span<const std::uint8_t> datagram, const sockaddr_in& from) {
    if (datagram.size() < kMiniHeaderBytes || datagram.size() > kMaxDatagramBytes) return Drop();
    const std::uint16_t first = Read16(datagram, 0);
    if (first == 0) return HandleTrunk(datagram, from);
    const bool full = (first & 0x8000) != 0;
    const std::uint16_t source = first & 0x7fff;
    if (source == 0) return Drop();
    Session* session =
        full ? FindForFull(source, Read16(datagram, 2) & 0x7fff, from) : FindForMini(source, from);
    std::vector<std::uint8_t> plain;
    std::span<const std::uint8_t> bytes = datagram;
    if (session && session->encrypting) {
        if (!session->cipher.Decrypt(datagram, full ? 4 : 2, full ? 8 : 2, plain)) return Drop();
        bytes = plain;
    }
    const ParsedFrame frame = ParseFrame(bytes);
    if (frame.kind == ParsedFrame::kFull) return HandleFull(session, frame, from);
    if (frame.kind == ParsedFrame::kMini && session) return HandleMini(*session, frame);
    Drop();
}

Session* Layer::AcceptNewPeer(const FullFrameHeader& header, const sockaddr_in& from) {
    if (header.destinationCall != 0 || header.type != kIaxControl ||
        (header.subclass != kNew && header.subclass != kPoke) || header.outSequence != 0) {
        return nullptr;
    }
    Session* session = NewSession();
    if (!session) return nullptr;
    session->peer = from;
    session->peerCallNumber = header.sourceCall;
    return session;
}

void Layer::HandleFull(Session* session, const ParsedFrame& frame, const sockaddr_in& from) {
    const FullFrameHeader& header = frame.full;
    Ies ies;
    if (!ies.Parse(header.type == kIaxControl ? frame.payload : std::span<const std::uint8_t>{})) {
        return Drop();
    }
    if (!session) session = AcceptNewPeer(header, from);
    if (!session) return Drop();
    // Outside the call's sequence: the peer keeps nothing for it.
    if (header.type == kIaxControl && header.subclass == kCallToken) {
        if (!OnCallToken(*session, ies, from)) Drop();
        return;
    }
    const bool fromPeer = SameAddress(session->peer, from);
    if (fromPeer && session->peerCallNumber == 0) session->peerCallNumber = header.sourceCall;
    const bool keepsSequence = KeepsSequence(header.type, header.subclass);
    if (keepsSequence) {
        if (fromPeer) Acknowledge(*session, header.inSequence);
        if (!Exists(session) || session->closing) return;
        const Incoming incoming{header, ies, frame.payload, from};
        return Dispatch(*session, incoming);
    }
    if (header.outSequence != session->inSequence) {
        // Already seen: its acknowledgement went missing. Ahead: something
        // before it did, so the peer is asked to send everything again.
        if (static_cast<std::uint8_t>(session->inSequence - header.outSequence) <= 128) {
            SendAck(*session, header, from);
        } else {
            SendIax(session, kVnak);
        }
        return Drop();
    }
    ++session->inSequence;
    if (fromPeer) {
        session->lastReceivedTimestamp = header.timestamp;
        Acknowledge(*session, header.inSequence);
    }
    if (!Exists(session)) return;
    if (session->closing) {
        SendAck(*session, header, from);
        return;
    }
    const Incoming incoming{header, ies, frame.payload, from};
    // Acknowledged before handling, so that a transfer release is answered to
    // the peer it came from; a request that switches encryption on is handled
    // first, so that its acknowledgement is already encrypted.
    const bool handleFirst = header.type == kIaxControl && header.subclass == kAuthReq;
    if (!handleFirst) SendAck(*session, header, from);
    Dispatch(*session, incoming);
    if (handleFirst && Owns(session)) SendAck(*session, header, from);
}

void Layer::HandleMini(Session& session, const ParsedFrame& frame) {
    if (session.lastVoiceFormatReceived == 0) return Drop();
    QueueVoice(session, MiniTimestamp(session, frame.miniTimestamp), frame.payload);
}

void Layer::HandleTrunk(std::span<const std::uint8_t> datagram, const sockaddr_in& from) {
    const std::optional<TrunkFrame> trunk = ParseTrunkFrame(datagram);
    if (!trunk) return Drop();
    for (const TrunkEntry& entry : trunk->entries) {
        Session* session = FindForMini(entry.sourceCall, from);
        // Trunked voice travels in clear, so an encrypting call takes none;
        // like a mini frame it needs the format of a full voice frame first.
        if (!session || session->encrypting || session->lastVoiceFormatReceived == 0 ||
            entry.payload.empty()) {
            Drop();
            continue;
        }
        const std::uint32_t timestamp = entry.timestamp
                                            ? MiniTimestamp(*session, *entry.timestamp)
                                            : TrunkTimestamp(*session, trunk->timestamp);
        QueueVoice(*session, timestamp, entry.payload);
    }
}

std::uint32_t Layer::MiniTimestamp(Session& session, std::uint16_t low) {
    std::uint32_t timestamp = (session.lastReceivedTimestamp & 0xffff0000u) | low;
    // The low 16 bits wrapped since the last full frame.
    if (timestamp + 0x8000 < session.lastReceivedTimestamp) timestamp += 0x10000;
    session.lastReceivedTimestamp = timestamp;
    return timestamp;
}

std::uint32_t Layer::TrunkTimestamp(Session& session, std::uint32_t trunkTimestamp) {
    // The trunk's clock runs beside the call's: its first trunked frame is
    // taken as the frame after the call's last one, at the usual 20 ms.
    constexpr std::uint32_t kFrameMs = 20;
    if (!session.trunkOffset) {
        session.trunkOffset = session.lastReceivedTimestamp + kFrameMs - trunkTimestamp;
    }
    session.lastReceivedTimestamp = trunkTimestamp + *session.trunkOffset;
    return session.lastReceivedTimestamp;
}

void Layer::QueueVoice(Session& session, std::uint32_t timestamp,
                       std::span<const std::uint8_t> payload) {
    auto event = MakeEvent(kEventVoice, session);
    event->timestamp = timestamp;
    event->format = session.lastVoiceFormatReceived;
    event->subclass = session.lastVoiceFormatReceived;
    event->data.assign(payload.begin(), payload.end());
    Queue(std::move(event));
}

void Layer::Dispatch(Session& session, const Incoming& incoming) {
    const FullFrameHeader& header = incoming.header;
    if (header.type == kIaxControl) return HandleIax(session, incoming);
    auto event = MakeEvent(kEventVoice, session);
    event->subclass = header.subclass;
    event->timestamp = header.timestamp;
    event->data.assign(incoming.payload.begin(), incoming.payload.end());
    switch (header.type) {
        case kVoice:
            session.lastVoiceFormatReceived = header.subclass;
            event->format = header.subclass;
            break;
        case kDtmfEnd:
            event->type = kEventDtmf;
            break;
        case kText:
            event->type = kEventText;
            break;
        case kHtml:
            if (header.subclass != kUrl) return;
            event->type = kEventUrl;
            break;
        case kControl: {
            const EventFor* row = Lookup(kControlEvents, header.subclass);
            if (!row) return;
            event->type = row->event;
            break;
        }
        default:
            return;
    }
    Queue(std::move(event));
}

void Layer::HandleIax(Session& session, const Incoming& incoming) {
    const std::uint32_t subclass = incoming.header.subclass;
    for (const IaxHandler& row : kIaxHandlers) {
        if (row.subclass == subclass) return (this->*row.handler)(session, incoming);
    }
    if (const EventFor* row = Lookup(kIaxEvents, subclass)) {
        auto event = MakeEvent(row->event, session);
        event->subclass = subclass;
        event->timestamp = incoming.header.timestamp;
        event->ies = incoming.ies;
        Queue(std::move(event));
        return;
    }
    if (std::find(std::begin(kIaxIgnored), std::end(kIaxIgnored), subclass) !=
        std::end(kIaxIgnored)) {
        return;
    }
    SendIax(&session, kUnsupport,
            IeWriter().U8(kIeIaxUnknown, static_cast<std::uint8_t>(subclass)));
}

void Layer::OnNew(Session& session, const Incoming& incoming) {
    session.user = incoming.ies.String(kIeUsername);
    auto event = MakeEvent(kEventConnect, session);
    event->timestamp = incoming.header.timestamp;
    event->format = incoming.ies.Number(kIeFormat);
    event->ies = incoming.ies;
    Queue(std::move(event));
}

bool Layer::OnCallToken(Session& session, const Ies& ies, const sockaddr_in& from) {
    const std::vector<std::uint8_t>* token = ies.Bytes(kIeCallToken);
    // Only once per opening, so that two peers cannot keep each other busy.
    if (session.openingSubclass == 0 || session.callTokenAnswered || session.closing ||
        session.peerCallNumber != 0 || !SameAddress(session.peer, from) || !token ||
        token->empty()) {
        return false;
    }
    CancelPending(session, false, false);
    session.outSequence = 0;
    session.inSequence = 0;
    session.callTokenAnswered = true;
    IeWriter again = session.openingIes;
    again.Bytes(kIeCallToken, *token);
    SendFull(session, kIaxControl, session.openingSubclass, again.Data());
    return true;
}

void Layer::OnPing(Session& session, const Incoming& incoming) {
    SendOptions options;
    options.timestamp = incoming.header.timestamp;
    SendFull(session, kIaxControl, kPong, {}, options);
}

void Layer::OnPong(Session& session, const Incoming& incoming) {
    const std::uint32_t now = session.timestamps.Elapsed(clock_.NowUs());
    if (now >= incoming.header.timestamp) {
        session.pingMs =
            static_cast<int>(std::min<std::uint32_t>(now - incoming.header.timestamp, 4000));
    }
    auto event = MakeEvent(kEventPong, session);
    event->timestamp = incoming.header.timestamp;
    event->ies = incoming.ies;
    Queue(std::move(event));
}

void Layer::OnPoke(Session& session, const Incoming& incoming) {
    SendOptions options;
    options.timestamp = incoming.header.timestamp;
    options.final = true;
    SendFull(session, kIaxControl, kPong, {}, options);
    DestroySession(&session);
}

void Layer::OnLagRequest(Session& session, const Incoming& incoming) {
    SendOptions options;
    options.timestamp = incoming.header.timestamp;
    SendFull(session, kIaxControl, kLagRp, {}, options);
}

void Layer::OnVnak(Session& session, const Incoming&) {
    for (PendingFrame& frame : session.pending) {
        if (frame.transfer) continue;
        MarkRetransmitted(frame.bytes);
        socket_.Send(frame.bytes, frame.to);
    }
}

void Layer::OnAccept(Session& session, const Incoming& incoming) {
    auto event = MakeEvent(kEventAccept, session);
    event->timestamp = incoming.header.timestamp;
    event->format = incoming.ies.Number(kIeFormat);
    event->ies = incoming.ies;
    Queue(std::move(event));
}

}  // namespace Iax
