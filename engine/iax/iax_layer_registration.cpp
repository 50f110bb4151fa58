// Registration and release with a registrar, and both sides of a call's
// authentication.
#include <openssl/rand.h>

#include "iax_address.h"
#include "iax_authentication.h"
#include "iax_dial_string.h"
#include "iax_layer.h"
#include "iax_log.h"
#include "iax_protocol.h"

namespace Iax {

namespace {

constexpr char kNoCommonMethod[] = "No supported authentication method";

std::string NewChallenge() {
    std::uint32_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) return {};
    return std::to_string(100000000 + value % 900000000);
}

bool Fits(const std::string& text) {
    return text.size() <= Session::kMaxCredentialLength;
}

}  // namespace

Status Layer::PrepareRegistration(Session* session, const std::string& server,
                                  const std::string& user, const std::string& secret) {
    if (!Owns(session)) return Status::kNoSession;
    if (!Fits(server) || !Fits(user) || !Fits(secret) || user.empty()) {
        return Status::kInvalidArgument;
    }
    const auto dial = ParseDialString(server);
    if (!dial || !dial->user.empty() || !dial->number.empty()) return Status::kInvalidArgument;
    const auto address = ResolveAddress(dial->host, dial->port ? dial->port : kDefaultPort);
    if (!address) {
        Log("IAX2: cannot resolve registrar %s\n", dial->host.c_str());
        return Status::kFailed;
    }
    session->peer = *address;
    session->server = server;
    session->user = user;
    session->secret = secret;
    return Status::kOk;
}

Status Layer::SendRegistration(Session& session, std::uint8_t subclass, const IeWriter& extra,
                               bool opening) {
    IeWriter ies;
    ies.String(kIeUsername, session.user);
    if (subclass == kRegReq) ies.U16(kIeRefresh, static_cast<std::uint16_t>(session.refresh));
    ies.Append(extra);
    const bool sent = opening ? SendOpening(session, subclass, ies)
                              : SendFull(session, kIaxControl, subclass, ies.Data());
    return sent ? Status::kOk : Status::kFailed;
}

Status Layer::Register(Session* session, const std::string& server, const std::string& user,
                       const std::string& secret, int refreshSeconds) {
    if (refreshSeconds <= 0 || refreshSeconds > 65535) return Status::kInvalidArgument;
    if (const Status prepared = PrepareRegistration(session, server, user, secret);
        prepared != Status::kOk) {
        return prepared;
    }
    session->refresh = refreshSeconds;
    session->registration = Session::Registration::kRequested;
    return SendRegistration(*session, kRegReq, {}, true);
}

Status Layer::Unregister(Session* session, const std::string& server, const std::string& user,
                         const std::string& secret, const std::string& reason) {
    if (const Status prepared = PrepareRegistration(session, server, user, secret);
        prepared != Status::kOk) {
        return prepared;
    }
    session->registration = Session::Registration::kReleasing;
    session->releaseReason = reason;
    IeWriter extra;
    if (!reason.empty()) extra.String(kIeCause, reason);
    return SendRegistration(*session, kRegRel, extra, true);
}

void Layer::OnRegAuth(Session& session, const Incoming& incoming) {
    if (session.registration == Session::Registration::kNone) return;
    const std::uint16_t methods = static_cast<std::uint16_t>(incoming.ies.Number(kIeAuthMethods));
    IeWriter answer;
    if (!AddAuthReply(answer, methods, incoming.ies.String(kIeChallenge), session.secret,
                      session.localKey.get())) {
        // Nothing would ever answer the registrar: the owner hears it now
        // instead of waiting for a timeout that never comes.
        session.registration = Session::Registration::kNone;
        auto event = MakeEvent(kEventRegReject, session);
        event->ies.Parse(IeWriter().String(kIeCause, kNoCommonMethod).Data());
        Queue(std::move(event));
        return;
    }
    if (session.registration == Session::Registration::kRequested) {
        SendRegistration(session, kRegReq, answer);
        return;
    }
    if (!session.releaseReason.empty()) answer.String(kIeCause, session.releaseReason);
    SendRegistration(session, kRegRel, answer);
}

void Layer::OnRegAck(Session& session, const Incoming& incoming) {
    QueueRegistrationOutcome(session, incoming, kEventRegAck);
}

void Layer::OnRegReject(Session& session, const Incoming& incoming) {
    QueueRegistrationOutcome(session, incoming, kEventRegReject);
}

void Layer::QueueRegistrationOutcome(Session& session, const Incoming& incoming, EventType type) {
    session.registration = Session::Registration::kNone;
    auto event = MakeEvent(type, session);
    event->timestamp = incoming.header.timestamp;
    event->ies = incoming.ies;
    Queue(std::move(event));
}

Status Layer::AuthRequest(Session* session, std::uint16_t methods, const std::string& secret,
                          bool encrypt) {
    if (!HasPeer(session)) return Status::kNoSession;
    if (methods == 0 || !Fits(secret)) return Status::kInvalidArgument;
    const std::string challenge = NewChallenge();
    if (challenge.empty()) return Status::kFailed;
    session->challengeSent = challenge;
    session->methodsOffered = methods;
    session->secret = secret;
    // Some peers fail on a request without the user name, so it always goes.
    IeWriter ies;
    ies.U16(kIeAuthMethods, methods)
        .String(kIeChallenge, challenge)
        .String(kIeUsername, session->user);
    if (encrypt) ies.U16(kIeEncryption, kEncryptAes128);
    if (!SendFull(*session, kIaxControl, kAuthReq, ies.Data())) return Status::kFailed;
    if (encrypt) {
        // The caller answers encrypted already.
        const Cipher::Key key = EncryptionKey(challenge, secret);
        if (!session->cipher.SetEncryptKey(key) || !session->cipher.SetDecryptKey(key)) {
            return Status::kFailed;
        }
        session->encrypting = true;
    }
    return Status::kOk;
}

void Layer::OnAuthRequest(Session& session, const Incoming& incoming) {
    const std::uint16_t methods = static_cast<std::uint16_t>(incoming.ies.Number(kIeAuthMethods));
    const std::string challenge = incoming.ies.String(kIeChallenge);
    IeWriter answer;
    if (!AddAuthReply(answer, methods, challenge, session.secret, session.localKey.get())) {
        auto event = MakeEvent(kEventReject, session);
        event->ies.Parse(IeWriter().String(kIeCause, kNoCommonMethod).Data());
        Queue(std::move(event));
        return;
    }
    if (incoming.ies.Number(kIeEncryption) & kEncryptAes128) {
        const Cipher::Key key = EncryptionKey(challenge, session.secret);
        if (session.cipher.SetEncryptKey(key) && session.cipher.SetDecryptKey(key)) {
            session.encrypting = true;
        }
    }
    SendFull(session, kIaxControl, kAuthRep, answer.Data());
}

void Layer::OnAuthReply(Session& session, const Incoming& incoming) {
    if (session.challengeSent.empty()) return;
    auto event = MakeEvent(kEventAuthReply, session);
    event->timestamp = incoming.header.timestamp;
    event->authenticated =
        VerifyAuthReply(incoming.ies, session.methodsOffered, session.challengeSent, session.secret,
                        session.peerKey.get());
    event->ies = incoming.ies;
    session.challengeSent.clear();
    Queue(std::move(event));
}

}  // namespace Iax
