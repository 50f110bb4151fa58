#include "sip_transfer.h"

#include <sofia-sip/nua_tag.h>
#include <sofia-sip/sip_header.h>
#include <sofia-sip/sip_status.h>
#include <sofia-sip/sip_tag.h>
#include <sofia-sip/su_alloc.h>
#include <strings.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "appl_events.h"
#include "sip_cause_table.h"
#include "sip_message_body.h"

namespace {

// The status code of a message/sipfrag status line ("SIP/2.0 200 OK"); 0
// when the body is not one.
int SipfragStatus(const std::string& body) {
    constexpr std::string_view kVersion = "SIP/2.0 ";
    if (body.compare(0, kVersion.size(), kVersion) != 0) return 0;
    const int status = std::atoi(body.c_str() + kVersion.size());
    return status >= 100 && status <= 699 ? status : 0;
}

// The Replaces reference (RFC 3891) a Refer-To URI carries as a header,
// checked to parse; empty when there is none. No other header of the URI
// goes into our INVITE: the transferor chooses the target, not our request.
std::string ReplacesOf(const url_t& uri) {
    if (!uri.url_headers) return "";
    std::unique_ptr<su_home_t, int (*)(su_home_t*)> home(
        static_cast<su_home_t*>(su_home_new(sizeof(su_home_t))), su_home_unref);
    const char* headers = url_query_as_header_string(home.get(), uri.url_headers);
    if (!headers) return "";
    constexpr std::string_view kName = "replaces:";
    std::string_view rest = headers;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.size() <= kName.size() ||
            strncasecmp(line.data(), kName.data(), kName.size()) != 0) {
            continue;
        }
        line.remove_prefix(kName.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        const std::string value(line);
        return sip_replaces_make(home.get(), value.c_str()) ? value : "";
    }
    return "";
}

}  // namespace

Result SipTransfer::Begin(std::int32_t callId, const char* target, std::string& referTo) {
    if (!target || !*target) return Result::NotAvailable;
    std::int32_t userId = -1;
    const Result answer = context_.calls.with(callId, [&](SipCall& call) {
        userId = call.userId();
        return call.Transfer(target);
    });
    if (answer != Result::Ok) return answer;
    std::string host;
    context_.users.with(userId, [&host](SipUser& user) {
        host = user.host();
        return Result::Ok;
    });
    referTo = "<sip:" + SipUser::EscapedUserPart(target) + "@" + host + ">";
    return Result::Ok;
}

Result SipTransfer::BeginAttended(std::int32_t callId, std::int32_t consultationId,
                                  std::string& holdSdp) {
    if (callId == consultationId || context_.calls.with(callId, [](SipCall& call) {
            return call.state() == CallState::OnHold ? Result::Ok : Result::NotAvailable;
        }) != Result::Ok) {
        return Result::NotAvailable;
    }
    if (update_.ChangeHold(consultationId, true, holdSdp) != Result::Ok)
        return Result::NotAvailable;
    context_.calls.with(callId, [](SipCall& call) { return call.TransferHold(); });
    return Result::Ok;
}

void SipTransfer::Refer(std::int32_t callId, const std::string& referTo) {
    nua_handle_t* handle = context_.sessions.HandleOf(callId);
    if (!handle) return;
    context_.sessions.Find(handle)->awaitsTransferOutcome = true;
    nua_refer(handle, SIPTAG_REFER_TO_STR(referTo.c_str()), TAG_END());
}

void SipTransfer::ReferReplacing(std::int32_t callId, std::int32_t consultationId) {
    nua_handle_t* handle = context_.sessions.HandleOf(callId);
    nua_handle_t* consultation = context_.sessions.HandleOf(consultationId);
    sip_to_t const* peer = consultation ? nua_handle_remote(consultation) : nullptr;
    if (!handle || !peer) return;
    std::unique_ptr<su_home_t, int (*)(su_home_t*)> home(
        static_cast<su_home_t*>(su_home_new(sizeof(su_home_t))), su_home_unref);
    sip_replaces_t* replaces = nua_handle_make_replaces(consultation, home.get(), 0);
    url_t target = *peer->a_url;
    target.url_headers = nullptr;
    char* uri = url_as_string(home.get(), &target);
    char* query = replaces
                      ? sip_headers_as_url_query(home.get(), SIPTAG_REPLACES(replaces), TAG_END())
                      : nullptr;
    if (!uri || !query) return;
    const std::string referTo = std::string("<") + uri + "?" + query + ">";
    SipSession& session = *context_.sessions.Find(handle);
    session.resumeIfTransferFails = true;
    session.awaitsTransferOutcome = true;
    nua_refer(handle, SIPTAG_REFER_TO_STR(referTo.c_str()), TAG_END());
}

void SipTransfer::OnReferResponse(int status, SipSession& session, nua_handle_t* handle) {
    if (status < 300) return;
    Fail(session, status);
    Conclude(handle);
}

void SipTransfer::Conclude(nua_handle_t* handle) {
    SipSession* session = context_.sessions.Find(handle);
    if (!session) return;
    session->awaitsTransferOutcome = false;
    // The transferee may have ended the call before it reported the outcome:
    // the dialog was kept for the report alone.
    if (!session->ended) return;
    context_.sessions.Remove(handle);
    nua_handle_destroy(handle);
}

void SipTransfer::Fail(SipSession& session, int status) {
    const std::int32_t callId = session.callId;
    context_.Post(ApplEvents::CallTransferFailure(callId, SipCauseTable::CauseFor(status)));
    if (session.ended) {
        end_.Finish(callId, ApplEvents::CallHangup(callId, SipCauseTable::kNormalClearing));
        return;
    }
    if (!session.resumeIfTransferFails) return;
    session.resumeIfTransferFails = false;
    std::string sdp;
    if (update_.ChangeHold(callId, false, sdp) == Result::Ok) update_.Reinvite(callId, sdp);
}

void SipTransfer::OnNotify(SipSession& session, nua_handle_t* handle, sip_t const* sip,
                           tagi_t tags[]) {
    int substate = nua_substate_active;
    tl_gets(tags, NUTAG_SUBSTATE_REF(substate), TAG_END());
    if (substate != nua_substate_terminated) return;
    const std::int32_t callId = session.callId;
    const int status = SipfragStatus(MessageBodyOf(sip));
    if (status >= 200 && status < 300) {
        context_.Post(ApplEvents::CallTransferSucceeded(callId));
        end_.Abandon(callId, session.ended ? nullptr : handle,
                     ApplEvents::CallHangup(callId, SipCauseTable::kNormalClearing));
    } else {
        Fail(session, status);
    }
    Conclude(handle);
}

void SipTransfer::OnRefer(nua_t* nua, SipSession& session, nua_handle_t* handle, sip_t const* sip,
                          tagi_t tags[]) {
    if (!sip || !sip->sip_refer_to || !sip->sip_refer_to->r_url->url_host) {
        nua_respond(handle, SIP_400_BAD_REQUEST, NUTAG_WITH_THIS(nua), TAG_END());
        return;
    }
    const std::int32_t oldId = session.callId;
    std::int32_t userId = -1;
    if (context_.calls.with(oldId, [&userId](SipCall& call) {
            const CallState state = call.state();
            if (state != CallState::Connected && state != CallState::OnHold)
                return Result::NotAvailable;
            userId = call.userId();
            return Result::Ok;
        }) != Result::Ok) {
        nua_respond(handle, SIP_603_DECLINE, NUTAG_WITH_THIS(nua), TAG_END());
        return;
    }
    const url_t& target = *sip->sip_refer_to->r_url;
    const std::string party = SipUser::AddressOfRecord(target);
    SipOutgoingInvite::Referral referral;
    referral.handle = handle;
    referral.replaces = ReplacesOf(target);
    // The new call announces itself by its progress only (ringing, answer).
    SipOutgoingInvite::Invitation invitation;
    if (const Result prepared = outgoing_.Prepare(userId, party, invitation);
        prepared != Result::Ok) {
        if (prepared == Result::InvalidArgument) {
            nua_respond(handle, SIP_603_DECLINE, NUTAG_WITH_THIS(nua), TAG_END());
        } else {
            nua_respond(handle, SIP_503_SERVICE_UNAVAILABLE, NUTAG_WITH_THIS(nua), TAG_END());
        }
        return;
    }
    nua_respond(handle, SIP_202_ACCEPTED, NUTAG_WITH_THIS(nua), TAG_END());
    tl_gets(tags, NUTAG_REFER_EVENT_REF(referral.event), TAG_END());
    session.notifiesTransfer = true;

    end_.Abandon(oldId, handle, ApplEvents::CallHangup(oldId, SipCauseTable::kNormalClearing));
    context_.Post(ApplEvents::CallTransfer(oldId, party));
    outgoing_.Start(nua, invitation.callId, invitation.profile, "sip:" + party, invitation.sdp,
                    &referral);
}
