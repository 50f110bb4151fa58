#include "sip_incoming_invite.h"

#include <sofia-sip/nua_tag.h>
#include <sofia-sip/sip_status.h>
#include <sofia-sip/sip_tag.h>
#include <strings.h>

#include "appl_events.h"
#include "sdp_payloads.h"
#include "sip_cause_table.h"
#include "sip_message_body.h"
#include "sip_stack.h"

SipIncomingInvite::Acceptance SipIncomingInvite::Accept(std::int32_t callId) {
    Acceptance acceptance;
    bool mediaUnavailable = false;
    // The mapping's socket holds the port the media is about to bind; the
    // pair it last learnt is the one the peer must send to.
    const std::optional<StunEndpoint> mapped = nat_.EndCallMapping(callId);
    acceptance.answer = context_.calls.with(callId, [&](SipCall& call) {
        if (!call.sdpReady()) return Result::NotAvailable;
        if (mapped && mapped != call.mapped()) {
            call.setMapped(*mapped);
            call.SetLocalSdp(context_.sdp.Build(call.rtpPort(), call.mapped(),
                                                {call.codec(), SdpPayloads::kTelephoneEvent}));
        }
        const Result accepted = call.Accept();
        if (accepted == Result::Ok) acceptance.sdp = call.sdpText();
        mediaUnavailable = call.mediaUnavailable();
        return accepted;
    });
    if (acceptance.answer != Result::Ok) return acceptance;
    if (mediaUnavailable) {
        end_.Finish(callId, ApplEvents::CallFailure(callId, SipCauseTable::kResourceUnavailable));
        return {Result::NotAvailable, 503, ""};
    }
    acceptance.status = 200;
    return acceptance;
}

void SipIncomingInvite::Respond(std::int32_t callId, int status, const char* phrase,
                                const std::string& sdp) {
    nua_handle_t* handle = context_.sessions.HandleOf(callId);
    if (!handle) return;
    if (sdp.empty()) {
        nua_respond(handle, status, phrase, TAG_END());
    } else {
        nua_respond(handle, status, phrase, SIPTAG_CONTENT_TYPE_STR("application/sdp"),
                    SIPTAG_PAYLOAD_STR(sdp.c_str()), TAG_END());
    }
}

std::int32_t SipIncomingInvite::FindUser(const url_t* uri) const {
    std::int32_t found = -1;
    if (!uri || !uri->url_user || !uri->url_host) return found;
    context_.users.anyOf([uri, &found](const SipUser& user) {
        if (user.userName() != uri->url_user ||
            strcasecmp(user.domain().c_str(), uri->url_host) != 0) {
            return false;
        }
        found = user.id();
        return true;
    });
    return found;
}

std::int32_t SipIncomingInvite::FindReplaced(nua_t* nua, nua_handle_t* handle, sip_t const* sip,
                                             nua_handle_t*& replaced) {
    nua_handle_t* found = nua_handle_by_replaces(nua, sip->sip_replaces);
    const SipSession* session = found ? context_.sessions.Find(found) : nullptr;
    const std::int32_t callId = session && !session->ended ? session->callId : -1;
    if (found) nua_handle_unref(found);
    bool confirmed = false;
    if (callId >= 0) {
        context_.calls.with(callId, [&confirmed](SipCall& call) {
            const CallState state = call.state();
            confirmed = state == CallState::Connected || state == CallState::OnHold ||
                        state == CallState::Transferring;
            return Result::Ok;
        });
    }
    // Only a dialog we are in may be taken over, and only a confirmed one:
    // ringing calls are not picked up this way.
    if (!confirmed) {
        nua_respond(handle, SIP_481_NO_TRANSACTION, TAG_END());
    } else if (sip->sip_replaces->rp_early_only) {
        nua_respond(handle, SIP_486_BUSY_HERE, TAG_END());
    } else {
        replaced = found;
        return callId;
    }
    nua_handle_destroy(handle);
    return -1;
}

bool SipIncomingInvite::Offer(nua_t* nua, nua_handle_t* handle, sip_t const* sip) {
    if (!sip) return false;
    std::int32_t userId = -1;
    std::int32_t replacedId = -1;
    nua_handle_t* replacedHandle = nullptr;
    if (sip->sip_replaces) {
        replacedId = FindReplaced(nua, handle, sip, replacedHandle);
        if (replacedId < 0) return true;
        context_.calls.with(replacedId, [&userId](SipCall& call) {
            userId = call.userId();
            return Result::Ok;
        });
    } else {
        userId = FindUser(sip->sip_to ? sip->sip_to->a_url : nullptr);
        if (userId < 0) userId = FindUser(sip->sip_request ? sip->sip_request->rq_url : nullptr);
    }
    if (userId < 0) return false;

    std::vector<std::int32_t> codecs;
    User* owner = nullptr;
    if (context_.users.with(userId, [&](SipUser& user) {
            codecs = user.codecs();
            owner = &user;
            return Result::Ok;
        }) != Result::Ok) {
        return false;
    }
    auto call = context_.factory.Make(userId, owner);
    if (!call) {
        nua_respond(handle, SIP_503_SERVICE_UNAVAILABLE, TAG_END());
        nua_handle_destroy(handle);
        return true;
    }
    const std::int32_t id = call->callId();
    const std::uint16_t port = call->rtpPort();
    const std::string from = sip->sip_from ? SipUser::AddressOfRecord(*sip->sip_from->a_url) : "";
    call->SetLocalSdp(context_.sdp.Build(port, codecs));
    call->Offer(from.c_str());
    const SdpNegotiation::Result result = call->ApplyPeerSdp(MessageBodyOf(sip));
    const bool agreed = result.outcome == SdpNegotiation::Outcome::Agreed;
    if (agreed) {
        // What goes back is the chosen codec and telephone-event only.
        call->SetLocalSdp(context_.sdp.Build(port, {result.codec, SdpPayloads::kTelephoneEvent}));
    }
    if (replacedId >= 0 && !agreed) {
        // The call it would replace goes on as it was.
        const int status = SdpNegotiation::RejectStatus(result.outcome);
        nua_respond(handle, status, sip_status_phrase(status), TAG_END());
        nua_handle_destroy(handle);
        return true;
    }
    context_.calls.insert(id, std::move(call));
    SipSession session;
    session.callId = id;
    session.incoming = true;
    context_.sessions.Add(handle, std::move(session));
    nua_set_hparams(handle, SIPTAG_ALLOW_STR(SipStack::kAllowInCalls), TAG_END());

    if (replacedId >= 0) {
        TakeOver(id, userId, from, result.codec, replacedId, replacedHandle);
        return true;
    }
    if (agreed && nat_.DeferAnnouncement(id, userId, port, from, result.codec)) return true;
    context_.Post(ApplEvents::CallCreated(id, userId, from));
    if (!agreed) {
        const int status = SdpNegotiation::RejectStatus(result.outcome);
        nua_respond(handle, status, sip_status_phrase(status), TAG_END());
        end_.Finish(id, ApplEvents::CallReject(id, SipCauseTable::CauseFor(status)));
        return true;
    }
    context_.Post(ApplEvents::CallCodecNegotiated(id, result.codec));
    return true;
}

void SipIncomingInvite::TakeOver(std::int32_t callId, std::int32_t userId, const std::string& from,
                                 std::int32_t codec, std::int32_t replacedId,
                                 nua_handle_t* replacedHandle) {
    // The user agreed to talk to whoever the replaced call's peer hands it
    // to (RFC 3891): the new call is answered at once, and the old one ends.
    context_.Post(ApplEvents::CallCreated(callId, userId, from));
    context_.Post(ApplEvents::CallCodecNegotiated(callId, codec));
    const Acceptance accepted = Accept(callId);
    if (accepted.status != 0) {
        Respond(callId, accepted.status, sip_status_phrase(accepted.status), accepted.sdp);
    }
    if (accepted.status != 200) return;
    context_.Post(ApplEvents::CallAccept(callId, false));
    end_.Abandon(replacedId, replacedHandle,
                 ApplEvents::CallHangup(replacedId, SipCauseTable::kNormalClearing));
}
