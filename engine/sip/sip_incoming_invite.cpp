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

bool SipIncomingInvite::Offer(nua_handle_t* handle, sip_t const* sip) {
    if (!sip) return false;
    std::int32_t userId = FindUser(sip->sip_to ? sip->sip_to->a_url : nullptr);
    if (userId < 0) userId = FindUser(sip->sip_request ? sip->sip_request->rq_url : nullptr);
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
    if (result.outcome == SdpNegotiation::Outcome::Agreed) {
        // What goes back is the chosen codec and telephone-event only.
        call->SetLocalSdp(context_.sdp.Build(port, {result.codec, SdpPayloads::kTelephoneEvent}));
    }
    context_.calls.insert(id, std::move(call));
    SipSession session;
    session.callId = id;
    session.incoming = true;
    context_.sessions.Add(handle, std::move(session));
    nua_set_hparams(handle, SIPTAG_ALLOW_STR(SipStack::kAllowInCalls), TAG_END());

    if (result.outcome == SdpNegotiation::Outcome::Agreed &&
        nat_.DeferAnnouncement(id, userId, port, from, result.codec)) {
        return true;
    }
    context_.Post(ApplEvents::CallCreated(id, userId, from));
    if (result.outcome != SdpNegotiation::Outcome::Agreed) {
        const int status = SdpNegotiation::RejectStatus(result.outcome);
        nua_respond(handle, status, sip_status_phrase(status), TAG_END());
        end_.Finish(id, ApplEvents::CallReject(id, SipCauseTable::CauseFor(status)));
        return true;
    }
    context_.Post(ApplEvents::CallCodecNegotiated(id, result.codec));
    return true;
}
