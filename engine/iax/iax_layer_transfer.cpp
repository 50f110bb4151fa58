// Transfers: the blind one the peer carries out, and the native one in which
// this side introduces its two peers to each other and leaves the media path.
#include <openssl/rand.h>

#include "iax_layer.h"
#include "iax_protocol.h"

namespace Iax {

Status Layer::Transfer(Session* session, const std::string& target) {
    if (target.empty()) return Status::kInvalidArgument;
    return SendIax(session, kTransfer, IeWriter().String(kIeCalledNumber, target));
}

Status Layer::SetupTransfer(Session* first, Session* second) {
    if (!HasPeer(first) || !HasPeer(second) || first == second || first->peerCallNumber == 0 ||
        second->peerCallNumber == 0) {
        return Status::kNoSession;
    }
    std::uint32_t id = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&id), sizeof id) != 1) return Status::kFailed;
    const auto request = [id](const Session& other) {
        IeWriter ies;
        ies.Address(kIeApparentAddress, other.peer).U16(kIeCallNumber, other.peerCallNumber);
        ies.U32(kIeTransferId, id);
        return ies;
    };
    first->transferPartner = second;
    second->transferPartner = first;
    first->transferPeerReady = second->transferPeerReady = false;
    if (const Status sent = SendIax(first, kTxReq, request(*second)); sent != Status::kOk) {
        return sent;
    }
    return SendIax(second, kTxReq, request(*first));
}

Status Layer::TransferRelease(Session* session) {
    return SendIax(session, kTxRel,
                   IeWriter().U16(kIeCallNumber, session ? session->peerCallNumber : 0));
}

void Layer::OnTransferRequest(Session& session, const Incoming& incoming) {
    const auto address = incoming.ies.Address(kIeApparentAddress);
    const std::uint32_t callNumber = incoming.ies.Number(kIeCallNumber);
    if (!address || callNumber == 0 || callNumber > kMaxCallNumber) {
        SendIax(&session, kTxRej);
        return;
    }
    session.transferPeer = *address;
    session.transferCallNumber = static_cast<std::uint16_t>(callNumber);
    session.transferId = incoming.ies.Number(kIeTransferId);
    session.transferState = Session::TransferState::kRequested;
    SendOptions probe;
    probe.transfer = true;
    SendFull(session, kIaxControl, kTxCnt, IeWriter().U32(kIeTransferId, session.transferId).Data(),
             probe);
}

void Layer::OnTransferConnect(Session& session, const Incoming& incoming) {
    if (session.transferState == Session::TransferState::kNone ||
        incoming.ies.Number(kIeTransferId) != session.transferId) {
        return;
    }
    SendOptions answer;
    answer.transfer = true;
    answer.reliable = false;
    SendFull(session, kIaxControl, kTxAcc, IeWriter().U32(kIeTransferId, session.transferId).Data(),
             answer);
}

void Layer::OnTransferAccept(Session& session, const Incoming& incoming) {
    if (session.transferState != Session::TransferState::kRequested ||
        incoming.ies.Number(kIeTransferId) != session.transferId) {
        return;
    }
    CancelPending(session, false, true);
    session.transferState = Session::TransferState::kReady;
    SendIax(&session, kTxReady, IeWriter().U16(kIeCallNumber, session.CallNumber()));
}

void Layer::OnTransferReady(Session& session, const Incoming&) {
    session.transferPeerReady = true;
    Session* partner = session.transferPartner;
    if (!partner || !partner->transferPeerReady) return;
    Queue(MakeEvent(kEventTransferReady, session));
}

void Layer::OnTransferRelease(Session& session, const Incoming& incoming) {
    if (session.transferState != Session::TransferState::kReady) return;
    // The call goes on with the new peer: a fresh count and timeline, and the
    // next voice frame in full so that the peer learns its format.
    CancelPending(session, false, false);
    session.peer = session.transferPeer;
    session.peerCallNumber = session.transferCallNumber;
    session.transferState = Session::TransferState::kNone;
    session.outSequence = session.inSequence = 0;
    session.lastVoiceFormatSent = session.lastVoiceFormatReceived = 0;
    session.lastReceivedTimestamp = 0;
    session.timestamps.Reset();
    auto event = MakeEvent(kEventTransfer, session);
    event->subclass = kTxRel;
    event->timestamp = incoming.header.timestamp;
    event->ies = incoming.ies;
    Queue(std::move(event));
}

void Layer::OnTransferReject(Session& session, const Incoming& incoming) {
    session.transferState = Session::TransferState::kNone;
    CancelPending(session, false, true);
    auto event = MakeEvent(kEventTransferRejected, session);
    event->timestamp = incoming.header.timestamp;
    event->ies = incoming.ies;
    Queue(std::move(event));
}

void Layer::AbandonTransfer(Session& session) {
    session.transferState = Session::TransferState::kNone;
    SendIax(&session, kTxRej);
}

}  // namespace Iax
