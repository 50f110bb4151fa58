#include "sip_outgoing_invite.h"

#include <sofia-sip/nua_tag.h>
#include <sofia-sip/sip_tag.h>

#include <optional>
#include <vector>

#include "appl_events.h"
#include "engine_log.h"
#include "sip_cause_table.h"
#include "sip_message_body.h"
#include "sip_stack.h"

Result SipOutgoingInvite::Prepare(std::int32_t userId, const std::string& party,
                                  Invitation& invitation) {
    std::optional<SipUser::Profile> profile;
    std::vector<std::int32_t> codecs;
    User* owner = nullptr;
    const Result answer = context_.users.with(userId, [&](SipUser& user) {
        profile = user.BuildProfile();
        if (!profile) return Result::InvalidArgument;
        codecs = user.codecs();
        owner = &user;
        invitation.host = user.host();
        return Result::Ok;
    });
    if (answer != Result::Ok) return answer;
    nat_.AddPublicContact(userId, *profile);
    // A port a STUN server mapped for the user carries its public pair.
    const auto mapped = nat_.TakeMappedPort(userId);
    auto call = mapped ? context_.factory.MakeOnPort(userId, owner, mapped->first)
                       : context_.factory.Make(userId, owner);
    if (!call) return Result::NotAvailable;
    if (mapped) call->setMapped(mapped->second);
    invitation.callId = call->callId();
    invitation.sdp = context_.sdp.Build(call->rtpPort(), call->mapped(), codecs);
    invitation.profile = std::move(*profile);
    call->SetLocalSdp(invitation.sdp);
    call->Dial(party.c_str());
    context_.calls.insert(invitation.callId, std::move(call));
    return Result::Ok;
}

void SipOutgoingInvite::Start(nua_t* nua, std::int32_t callId, const SipUser::Profile& profile,
                              const std::string& target, const std::string& sdp,
                              const Referral* referral) {
    nua_handle_t* handle = nua_handle(nua, nullptr, SIPTAG_FROM_STR(profile.from.c_str()),
                                      SIPTAG_TO_STR(target.c_str()), TAG_END());
    if (!handle) {
        EngineLog::Write("sip: no handle for call %d\n", callId);
        return;
    }
    nua_set_hparams(handle, NUTAG_PROXY(profile.outboundProxy.c_str()),
                    SIPTAG_ALLOW_STR(SipStack::kAllowInCalls), TAG_END());
    SipSession session;
    session.callId = callId;
    session.challenge.Renew(profile.credential);
    // The tags' values are evaluated whatever their conditions say.
    nua_handle_t* referrer = referral ? referral->handle : nullptr;
    sip_event_t const* referEvent = referral ? referral->event : nullptr;
    const char* replaces =
        referral && !referral->replaces.empty() ? referral->replaces.c_str() : nullptr;
    session.referrer = referrer;
    context_.sessions.Add(handle, std::move(session));
    nua_invite(handle, SIPTAG_CONTENT_TYPE_STR("application/sdp"), SIPTAG_PAYLOAD_STR(sdp.c_str()),
               TAG_IF(!profile.contact.empty(), SIPTAG_CONTACT_STR(profile.contact.c_str())),
               TAG_IF(profile.contact.empty(), NUTAG_M_USERNAME(profile.contactUser.c_str())),
               TAG_IF(referrer, NUTAG_NOTIFY_REFER(referrer)),
               TAG_IF(referrer && referEvent, NUTAG_REFER_EVENT(referEvent)),
               TAG_IF(replaces, SIPTAG_REPLACES_STR(replaces)), TAG_END());
}

void SipOutgoingInvite::OnResponse(int status, const SipSession& session, nua_handle_t* handle,
                                   sip_t const* sip) {
    const std::int32_t callId = session.callId;
    if (status < 200) {
        if (status == 180 || status == 183) {
            if (context_.calls.with(callId, [](SipCall& call) { return call.RemoteRinging(); }) ==
                Result::Ok) {
                context_.Post(ApplEvents::CallRinging(callId));
            }
        }
        if (const std::string sdp = MessageBodyOf(sip); status > 100 && !sdp.empty()) {
            OnEarlyMedia(callId, handle, sdp);
        }
        return;
    }
    if (status >= 300) {
        // The cause tells the client why (busy, declined, not found); a call
        // that never got an answer at all failed rather than ended.
        const std::int32_t cause = SipCauseTable::CauseFor(status);
        end_.Finish(callId, status == 408 ? ApplEvents::CallFailure(callId, cause)
                                          : ApplEvents::CallHangup(callId, cause));
        return;
    }
    OnAnswer(callId, handle, MessageBodyOf(sip));
}

void SipOutgoingInvite::OnAnswer(std::int32_t callId, nua_handle_t* handle,
                                 const std::string& sdp) {
    // The answer may have come with early media already; a 200 without SDP
    // keeps what that settled.
    SdpNegotiation::Result result;
    bool settledEarly = false;
    if (context_.calls.with(callId, [&](SipCall& call) {
            settledEarly = sdp.empty() && call.state() == CallState::EarlyMedia;
            if (!settledEarly) result = call.ApplyPeerSdp(sdp);
            return Result::Ok;
        }) != Result::Ok) {
        return;
    }
    if (!settledEarly) {
        if (result.outcome != SdpNegotiation::Outcome::Agreed) {
            // The stack has acknowledged the 200 already; the session ends
            // with BYE and the client learns why.
            end_.Abandon(
                callId, handle,
                ApplEvents::CallFailure(
                    callId, SipCauseTable::CauseFor(SdpNegotiation::RejectStatus(result.outcome))));
            return;
        }
        context_.Post(ApplEvents::CallCodecNegotiated(callId, result.codec));
    }
    bool mediaUnavailable = false;
    if (context_.calls.with(callId, [&mediaUnavailable](SipCall& call) {
            const Result answered = call.Answered();
            mediaUnavailable = call.mediaUnavailable();
            return answered;
        }) != Result::Ok) {
        return;
    }
    if (mediaUnavailable) {
        end_.Abandon(callId, handle,
                     ApplEvents::CallFailure(callId, SipCauseTable::kResourceUnavailable));
        return;
    }
    context_.Post(ApplEvents::CallAccept(callId, true));
}

void SipOutgoingInvite::OnEarlyMedia(std::int32_t callId, nua_handle_t* handle,
                                     const std::string& sdp) {
    SdpNegotiation::Result result;
    bool mediaUnavailable = false;
    const Result applied = context_.calls.with(callId, [&](SipCall& call) {
        // A repeated 183 of the same early media changes nothing.
        if (call.state() != CallState::Dialling && call.state() != CallState::RemoteRinging) {
            return Result::NotAvailable;
        }
        result = call.ApplyPeerSdp(sdp);
        if (result.outcome != SdpNegotiation::Outcome::Agreed) return Result::Ok;
        const Result early = call.EarlyMedia();
        mediaUnavailable = call.mediaUnavailable();
        return early;
    });
    if (applied != Result::Ok) return;
    if (mediaUnavailable) {
        nua_cancel(handle, TAG_END());
        end_.Finish(callId, ApplEvents::CallFailure(callId, SipCauseTable::kResourceUnavailable));
        return;
    }
    if (result.outcome != SdpNegotiation::Outcome::Agreed) {
        // A provisional answer cannot be refused: the INVITE is cancelled.
        nua_cancel(handle, TAG_END());
        end_.Finish(
            callId,
            ApplEvents::CallFailure(
                callId, SipCauseTable::CauseFor(SdpNegotiation::RejectStatus(result.outcome))));
        return;
    }
    context_.Post(ApplEvents::CallCodecNegotiated(callId, result.codec));
    context_.Post(ApplEvents::EarlyMedia(callId, result.codec));
}
