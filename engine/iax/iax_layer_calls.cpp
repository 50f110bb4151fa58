// Call set-up, answers, tear-down and the messages of a running call.
#include "iax_address.h"
#include "iax_dial_string.h"
#include "iax_layer.h"
#include "iax_protocol.h"

namespace Iax {

namespace {

constexpr std::uint16_t kProtocolVersion = 2;

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Status Layer::Call(Session* session, const CallRequest& request) {
    if (!Owns(session) || session->peer.sin_family == AF_INET) return Status::kNoSession;
    const auto dial = ParseDialString(request.destination);
    if (!dial || dial->user.size() > Session::kMaxCredentialLength ||
        dial->secret.size() > Session::kMaxCredentialLength) {
        return Status::kInvalidArgument;
    }
    const auto address = ResolveAddress(dial->host, dial->port ? dial->port : kDefaultPort);
    if (!address) return Status::kFailed;
    session->peer = *address;
    session->user = dial->user;
    session->secret = dial->secret;
    IeWriter ies;
    ies.U16(kIeVersion, kProtocolVersion);
    if (!dial->number.empty()) ies.String(kIeCalledNumber, dial->number);
    if (!dial->context.empty()) ies.String(kIeCalledContext, dial->context);
    if (!request.callerNumber.empty()) ies.String(kIeCallingNumber, request.callerNumber);
    if (!request.callerName.empty()) ies.String(kIeCallingName, request.callerName);
    if (!dial->user.empty()) ies.String(kIeUsername, dial->user);
    ies.U32(kIeFormat, request.format).U32(kIeCapability, request.capability | request.format);
    // With a shared secret the callee may switch the call to AES; it decides.
    if (!dial->secret.empty()) ies.U16(kIeEncryption, kEncryptAes128);
    return SendOpening(*session, kNew, ies) ? Status::kOk : Status::kFailed;
}

Status Layer::Accept(Session* session, std::uint32_t format) {
    return SendIax(session, kAccept, IeWriter().U32(kIeFormat, format));
}

Status Layer::Reject(Session* session, const std::string& text, int cause) {
    return SendFinal(session, kReject, text, cause);
}

Status Layer::Hangup(Session* session, const std::string& text, int cause) {
    return SendFinal(session, kHangup, text, cause);
}

Status Layer::SendFinal(Session* session, std::uint8_t subclass, const std::string& text,
                        int cause) {
    IeWriter ies;
    ies.String(kIeCause, text);
    if (cause > 0 && cause < 256) ies.U8(kIeCauseCode, static_cast<std::uint8_t>(cause));
    SendOptions options;
    options.final = true;
    return SendFullResult(session, kIaxControl, subclass, ies.Data(), options);
}

Status Layer::SendControl(Session* session, std::uint8_t subclass) {
    return SendFullResult(session, kControl, subclass, {});
}

Status Layer::Quelch(Session* session, bool musicOnHold) {
    IeWriter ies;
    if (musicOnHold) ies.Empty(kIeMusicOnHold);
    return SendIax(session, kQuelch, ies);
}

Status Layer::SendDtmf(Session* session, char digit) {
    static constexpr char kDigits[] = "0123456789*#ABCDabcd";
    if (digit == '\0' || std::string_view(kDigits).find(digit) == std::string_view::npos) {
        return Status::kInvalidArgument;
    }
    return SendFullResult(session, kDtmfEnd, static_cast<std::uint8_t>(digit), {});
}

Status Layer::SendText(Session* session, const std::string& text) {
    return SendFullResult(session, kText, 0, Bytes(text));
}

Status Layer::SendUrl(Session* session, const std::string& url) {
    return SendFullResult(session, kHtml, kUrl, Bytes(url));
}

Status Layer::Poke(Session* session, const std::string& host) {
    if (!Owns(session) || session->peer.sin_family == AF_INET) return Status::kNoSession;
    const auto dial = ParseDialString(host);
    if (!dial) return Status::kInvalidArgument;
    const auto address = ResolveAddress(dial->host, dial->port ? dial->port : kDefaultPort);
    if (!address) return Status::kFailed;
    session->peer = *address;
    return SendIax(session, kPoke);
}

Status Layer::SendIax(Session* session, std::uint8_t subclass, const IeWriter& ies) {
    return SendFullResult(session, kIaxControl, subclass, ies.Data());
}

}  // namespace Iax
