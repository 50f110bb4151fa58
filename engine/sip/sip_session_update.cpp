#include "sip_session_update.h"

#include <sofia-sip/sip_status.h>
#include <sofia-sip/sip_tag.h>

#include <optional>
#include <vector>

#include "appl_events.h"
#include "engine_log.h"
#include "sdp_payloads.h"
#include "sip_cause_table.h"
#include "sip_message_body.h"

namespace {

void RespondWithSdp(nua_handle_t* handle, const std::string& sdp) {
    nua_respond(handle, SIP_200_OK, SIPTAG_CONTENT_TYPE_STR("application/sdp"),
                SIPTAG_PAYLOAD_STR(sdp.c_str()), TAG_END());
}

}  // namespace

Result SipSessionUpdate::ChangeHold(std::int32_t callId, bool hold, std::string& sdp) {
    std::int32_t userId = -1;
    std::uint16_t port = 0;
    std::optional<StunEndpoint> mapped;
    std::int32_t codec = Call::kNoCodec;
    const Result answer = context_.calls.with(callId, [&](SipCall& call) {
        const Result applied = hold ? call.Hold() : call.Unhold();
        userId = call.userId();
        port = call.rtpPort();
        mapped = call.mapped();
        codec = call.codec();
        return applied;
    });
    if (answer != Result::Ok) return answer;
    // A held call offers the user's whole list again, so that the peer may
    // choose anew on resume; a resumed one keeps the codec it runs.
    std::vector<std::int32_t> codecs;
    if (hold) {
        context_.users.with(userId, [&codecs](SipUser& user) {
            codecs = user.codecs();
            return Result::Ok;
        });
    } else {
        codecs = {codec, SdpPayloads::kTelephoneEvent};
    }
    sdp = context_.sdp.Build(port, mapped, codecs, hold);
    context_.calls.with(callId,
                        [&sdp](SipCall& call) { return call.SetLocalSdp(sdp), Result::Ok; });
    return Result::Ok;
}

void SipSessionUpdate::Reinvite(std::int32_t callId, const std::string& sdp) {
    nua_handle_t* handle = context_.sessions.HandleOf(callId);
    if (!handle) return;
    SipSession& session = *context_.sessions.Find(handle);
    session.reinviting = true;
    session.heldByPeer = false;
    nua_invite(handle, SIPTAG_CONTENT_TYPE_STR("application/sdp"), SIPTAG_PAYLOAD_STR(sdp.c_str()),
               TAG_END());
}

void SipSessionUpdate::OnResponse(int status, SipSession& session, nua_handle_t* handle,
                                  sip_t const* sip) {
    if (status < 200) return;
    session.reinviting = false;
    const std::int32_t callId = session.callId;
    if (status >= 300) {
        // The session goes on as it was (a 481 or 408 ends it, and the stack
        // reports that as the session's end).
        EngineLog::Write("sip: re-INVITE of call %d answered %d\n", callId, status);
        return;
    }
    const std::string answer = MessageBodyOf(sip);
    if (answer.empty()) return;
    std::int32_t codecBefore = Call::kNoCodec;
    SdpNegotiation::Result result;
    // The answer to a hold offer says nothing the held call uses.
    if (context_.calls.with(callId, [&](SipCall& call) {
            if (call.state() != CallState::Connected) return Result::NotAvailable;
            codecBefore = call.codec();
            result = call.ApplyPeerSdp(answer);
            return Result::Ok;
        }) != Result::Ok) {
        return;
    }
    if (result.outcome != SdpNegotiation::Outcome::Agreed) {
        end_.Abandon(callId, handle,
                     ApplEvents::CallHangup(callId, SipCauseTable::kNormalClearing));
        return;
    }
    if (result.codec != codecBefore) {
        context_.Post(ApplEvents::CallCodecChanged(callId, result.codec));
    }
}

void SipSessionUpdate::OnReoffer(SipSession& session, nua_handle_t* handle, sip_t const* sip) {
    const std::int32_t callId = session.callId;
    const std::string offerText = MessageBodyOf(sip);
    // Without SDP the peer asks for our offer: it gets what we sent last,
    // and the media stays as it is.
    const bool askedForOffer = offerText.empty();
    const auto offer = SdpDescription::Parse(offerText);
    std::string answer;
    std::int32_t codecBefore = Call::kNoCodec;
    SdpNegotiation::Result result;
    bool established = false;
    bool held = false;
    const Result known = context_.calls.with(callId, [&](SipCall& call) {
        const CallState state = call.state();
        established = state == CallState::Connected || state == CallState::Transferring;
        if (askedForOffer || (established && offer && offer->IsHoldAddress())) {
            held = !askedForOffer && call.Hold() == Result::Ok;
            answer = call.sdpText();
            return Result::Ok;
        }
        codecBefore = call.codec();
        result = call.ApplyPeerSdp(offerText);
        if (result.outcome != SdpNegotiation::Outcome::Agreed) return Result::Ok;
        call.SetLocalSdp(context_.sdp.Build(call.rtpPort(), call.mapped(),
                                            {result.codec, SdpPayloads::kTelephoneEvent}));
        answer = call.sdpText();
        // The peer takes its call off hold: the media runs again.
        if (state == CallState::OnHold && session.heldByPeer) call.Unhold();
        return Result::Ok;
    });
    if (known != Result::Ok) {
        nua_respond(handle, SIP_481_NO_TRANSACTION, TAG_END());
        return;
    }
    if (askedForOffer || held) {
        if (held) session.heldByPeer = true;
        RespondWithSdp(handle, answer);
        return;
    }
    if (result.outcome == SdpNegotiation::Outcome::Agreed) {
        session.heldByPeer = false;
        RespondWithSdp(handle, answer);
        if (!established) {
            context_.Post(ApplEvents::CallCodecNegotiated(callId, result.codec));
        } else if (result.codec != codecBefore) {
            context_.Post(ApplEvents::CallCodecChanged(callId, result.codec));
        }
        return;
    }
    if (established) {
        // A 484 ends the dialog by itself (RFC 5057): no BYE can follow it.
        nua_respond(handle, SIP_484_ADDRESS_INCOMPLETE, TAG_END());
        end_.Abandon(callId, nullptr,
                     ApplEvents::CallHangup(callId, SipCauseTable::kNormalClearing));
        return;
    }
    const int status = SdpNegotiation::RejectStatus(result.outcome);
    nua_respond(handle, status, sip_status_phrase(status), TAG_END());
    nua_bye(handle, TAG_END());
    end_.Finish(callId, ApplEvents::CallReject(callId, SipCauseTable::CauseFor(status)));
}
