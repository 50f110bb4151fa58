// The layer's sending side: full frames with their sequence numbers and
// retransmission, acknowledgements, and voice as full or mini frames.
#include <algorithm>

#include "iax_layer.h"
#include "iax_protocol.h"

namespace Iax {

namespace {

constexpr int kRetries = 4;
constexpr int kMaxIntervalMs = 4000;
constexpr int kMaxTransferIntervalMs = 1000;

}  // namespace

bool Layer::SendFull(Session& session, std::uint8_t type, std::uint32_t subclass,
                     std::span<const std::uint8_t> payload, const SendOptions& options) {
    const std::uint64_t now = clock_.NowUs();
    FullFrameHeader header;
    header.sourceCall = session.CallNumber();
    header.destinationCall = options.transfer ? session.transferCallNumber : session.peerCallNumber;
    if (options.timestamp) {
        header.timestamp = *options.timestamp;
    } else if (type == kIaxControl) {
        header.timestamp = session.timestamps.ForIaxControl(now);
    } else {
        header.timestamp = session.timestamps.ForOther(now);
    }
    header.outSequence = session.outSequence;
    header.inSequence = session.inSequence;
    header.type = type;
    header.subclass = subclass;
    auto bytes = EncodeFullFrame(header, payload);
    if (bytes.empty() || bytes.size() > kMaxDatagramBytes) return false;
    if (!KeepsSequence(type, subclass)) ++session.outSequence;
    if (session.encrypting && !session.cipher.Encrypt(bytes, 4)) return false;
    const sockaddr_in& to = options.transfer ? session.transferPeer : session.peer;
    const bool sent = socket_.Send(bytes, to);
    // Of the frames that keep the count only the transfer probe is retried.
    if (!options.reliable || (KeepsSequence(type, subclass) && !options.transfer)) return sent;

    // A frame the socket refused this time is retried like a lost one.
    PendingFrame frame;
    frame.id = nextFrameId_++;
    frame.outSequence = header.outSequence;
    frame.type = type;
    frame.subclass = subclass;
    frame.timestamp = header.timestamp;
    frame.retriesLeft = kRetries;
    frame.intervalMs = std::clamp(2 * session.pingMs, 10, kMaxIntervalMs);
    frame.transfer = options.transfer;
    frame.final = options.final;
    frame.bytes = std::move(bytes);
    frame.to = to;
    Session* owner = &session;
    const std::uint64_t id = frame.id;
    frame.timer =
        scheduler_.Add(now + static_cast<std::uint64_t>(frame.intervalMs) * 1000,
                       session.CallNumber(), [this, owner, id] { Retransmit(*owner, id); });
    session.pending.push_back(std::move(frame));
    return true;
}

bool Layer::SendOpening(Session& session, std::uint8_t subclass, const IeWriter& ies) {
    session.openingSubclass = subclass;
    session.openingIes = ies;
    session.callTokenAnswered = false;
    IeWriter offer = ies;
    offer.Empty(kIeCallToken);
    return SendFull(session, kIaxControl, subclass, offer.Data());
}

Status Layer::SendFullResult(Session* session, std::uint8_t type, std::uint32_t subclass,
                             std::span<const std::uint8_t> payload, const SendOptions& options) {
    if (!HasPeer(session)) return Status::kNoSession;
    return SendFull(*session, type, subclass, payload, options) ? Status::kOk : Status::kFailed;
}

void Layer::SendAck(Session& session, const FullFrameHeader& header, const sockaddr_in& to) {
    FullFrameHeader ack;
    ack.sourceCall = session.CallNumber();
    ack.destinationCall = header.sourceCall;
    ack.timestamp = header.timestamp;
    ack.outSequence = session.outSequence;
    ack.inSequence = session.inSequence;
    ack.type = kIaxControl;
    ack.subclass = kAck;
    auto bytes = EncodeFullFrame(ack, {});
    if (session.encrypting && !session.cipher.Encrypt(bytes, 4)) return;
    socket_.Send(bytes, to);
}

void Layer::Retransmit(Session& session, std::uint64_t frameId) {
    const auto frame = std::find_if(session.pending.begin(), session.pending.end(),
                                    [frameId](const PendingFrame& f) { return f.id == frameId; });
    if (frame == session.pending.end()) return;
    if (frame->retriesLeft == 0) {
        const bool transfer = frame->transfer;
        const bool final = frame->final;
        session.pending.erase(frame);
        if (transfer) {
            AbandonTransfer(session);
        } else if (final) {
            if (session.closing && session.pending.empty()) Free(&session);
        } else {
            Queue(MakeEvent(kEventTimeout, session));
        }
        return;
    }
    --frame->retriesLeft;
    MarkRetransmitted(frame->bytes);
    socket_.Send(frame->bytes, frame->to);
    frame->intervalMs =
        std::min(frame->intervalMs * 4, frame->transfer ? kMaxTransferIntervalMs : kMaxIntervalMs);
    frame->timer = scheduler_.Add(
        clock_.NowUs() + static_cast<std::uint64_t>(frame->intervalMs) * 1000, session.CallNumber(),
        [this, owner = &session, frameId] { Retransmit(*owner, frameId); });
}

void Layer::Acknowledge(Session& session, std::uint8_t peerInSequence) {
    // A peer cannot have received more than was sent; such a count says
    // nothing about what arrived.
    if (static_cast<std::uint8_t>(session.outSequence - peerInSequence) >= 128) return;
    std::erase_if(session.pending, [&](const PendingFrame& frame) {
        // The peer's next expected number acknowledges everything before it.
        const bool acknowledged =
            !frame.transfer &&
            static_cast<std::uint8_t>(peerInSequence - frame.outSequence - 1) < 128;
        if (acknowledged) scheduler_.Cancel(frame.timer);
        return acknowledged;
    });
    if (session.closing && session.pending.empty()) Free(&session);
}

void Layer::CancelPending(Session& session, bool keepFinal, bool transferOnly) {
    std::erase_if(session.pending, [&](const PendingFrame& frame) {
        const bool cancel = !(keepFinal && frame.final) && (!transferOnly || frame.transfer);
        if (cancel) scheduler_.Cancel(frame.timer);
        return cancel;
    });
}

Status Layer::SendVoice(Session* session, std::uint32_t format, std::span<const std::uint8_t> data,
                        int samples) {
    if (!HasPeer(session)) return Status::kNoSession;
    if (format == 0 || samples <= 0) return Status::kInvalidArgument;
    const std::uint32_t previous = session->timestamps.LastSent();
    const std::uint32_t timestamp = session->timestamps.ForVoice(clock_.NowUs(), samples);
    if (format == session->lastVoiceFormatSent && (timestamp >> 16) == (previous >> 16)) {
        auto bytes =
            EncodeMiniFrame(session->CallNumber(), static_cast<std::uint16_t>(timestamp), data);
        if (bytes.size() > kMaxDatagramBytes) return Status::kFailed;
        if (session->encrypting && !session->cipher.Encrypt(bytes, 2)) return Status::kFailed;
        return socket_.Send(bytes, session->peer) ? Status::kOk : Status::kFailed;
    }
    SendOptions options;
    options.timestamp = timestamp;
    if (!SendFull(*session, kVoice, format, data, options)) return Status::kFailed;
    session->lastVoiceFormatSent = format;
    return Status::kOk;
}

}  // namespace Iax
