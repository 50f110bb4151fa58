#pragma once

#include <sofia-sip/nua.h>

#include <cstdint>
#include <map>

#include "sip_auth_challenge.h"

// One INVITE session of a call.
struct SipSession {
    std::int32_t callId = 0;
    SipAuthChallenge challenge;
    bool incoming = false;
    // A re-INVITE of ours waits for its final response.
    bool reinviting = false;
    // The peer, not the client, put the call on hold.
    bool heldByPeer = false;
    // This call's dialog carries the subscription of a REFER we accepted:
    // its handle outlives the call as long as the new call lasts.
    bool notifiesTransfer = false;
    // The new call of a transfer: the dialog its progress is reported in.
    nua_handle_t* referrer = nullptr;
    // Our attended transfer of this (held) call is under way: should it fail,
    // the call is taken off hold again.
    bool resumeIfTransferFails = false;
    // We sent a REFER in this dialog and wait for its outcome: the dialog
    // stays even when the call ends first (the transferee may hang up before
    // its final NOTIFY).
    bool awaitsTransferOutcome = false;
    // The INVITE session is over (the dialog may live on for a subscription).
    bool ended = false;
};

// The calls' INVITE sessions by sofia-sip handle and by call id. SIP thread
// only: no lock.
class SipSessionTable {
  public:
    void Add(nua_handle_t* handle, SipSession session) {
        sessionOfCall_[session.callId] = handle;
        sessions_[handle] = std::move(session);
    }
    SipSession* Find(nua_handle_t* handle) {
        const auto it = sessions_.find(handle);
        return it == sessions_.end() ? nullptr : &it->second;
    }
    // Null when the call has no session (yet, or any more).
    nua_handle_t* HandleOf(std::int32_t callId) const {
        const auto it = sessionOfCall_.find(callId);
        return it == sessionOfCall_.end() ? nullptr : it->second;
    }
    // Forgets the session; the handle stays the caller's to destroy.
    void Remove(nua_handle_t* handle) {
        const auto it = sessions_.find(handle);
        if (it == sessions_.end()) return;
        sessionOfCall_.erase(it->second.callId);
        sessions_.erase(it);
    }
    void Clear() {
        sessions_.clear();
        sessionOfCall_.clear();
    }

  private:
    std::map<nua_handle_t*, SipSession> sessions_;
    std::map<std::int32_t, nua_handle_t*> sessionOfCall_;
};
