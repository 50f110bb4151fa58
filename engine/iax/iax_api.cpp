#include "iax_api.h"

#include <arpa/inet.h>

#include <memory>
#include <string>

#include "iax_base64.h"
#include "iax_clock.h"
#include "iax_layer.h"
#include "iax_protocol.h"

using Iax::Status;

namespace {

Iax::SteadyClock steadyClock;
std::unique_ptr<Iax::Layer> layer;

std::string Text(const char* text) {
    return text ? std::string(text) : std::string();
}

// The session when the running layer holds it.
iax_session* Held(iax_session* session) {
    return layer && layer->Owns(session) ? session : nullptr;
}

Status Done(bool done) {
    return done ? Status::kOk : Status::kFailed;
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Iax::Cipher::Key KeyFrom(const unsigned char* bytes) {
    Iax::Cipher::Key key{};
    std::copy_n(bytes, key.size(), key.begin());
    return key;
}

bool IsFull(const std::vector<std::uint8_t>& datagram) {
    return !datagram.empty() && (datagram[0] & 0x80) != 0;
}

}  // namespace

std::optional<std::uint16_t> iax_init(int preferredPort, const char* bindAddress) {
    if (preferredPort < 0 || preferredPort > 65535) return std::nullopt;
    in_addr address{htonl(INADDR_ANY)};
    if (bindAddress && inet_pton(AF_INET, bindAddress, &address) != 1) return std::nullopt;
    if (!layer) layer = std::make_unique<Iax::Layer>(steadyClock);
    return layer->Init(static_cast<std::uint16_t>(preferredPort), address);
}

void iax2_shutdown() {
    layer.reset();
}

void iax2_set_log_sink(Iax::LogSink sink) {
    Iax::SetLogSink(sink);
}

iax_session* iax_session_new() {
    return layer && layer->Port() > 0 ? layer->NewSession() : nullptr;
}

void iax2_destroy_session(iax_session* session) {
    if (layer) layer->DestroySession(session);
}

Status iax_register(iax_session* session, const char* server, const char* user, const char* secret,
                    int refresh) {
    if (!Held(session)) return Status::kNoSession;
    if (!server || !user) return Status::kInvalidArgument;
    return layer->Register(session, server, user, Text(secret), refresh);
}

Status iax_unregister(iax_session* session, const char* server, const char* user,
                      const char* secret, const char* reason) {
    if (!Held(session)) return Status::kNoSession;
    if (!server || !user) return Status::kInvalidArgument;
    return layer->Unregister(session, server, user, Text(secret), Text(reason));
}

Status iax_call(iax_session* session, const char* callerNumber, const char* callerName,
                const char* destination, int format, int capability) {
    if (!Held(session)) return Status::kNoSession;
    if (!destination) return Status::kInvalidArgument;
    Iax::CallRequest request;
    request.destination = destination;
    request.callerNumber = Text(callerNumber);
    request.callerName = Text(callerName);
    request.format = static_cast<std::uint32_t>(format);
    request.capability = static_cast<std::uint32_t>(capability);
    return layer->Call(session, request);
}

Status iax2_auth_request(iax_session* session, int methods, const char* secret, int encrypt) {
    if (!Held(session)) return Status::kNoSession;
    if (!secret || methods <= 0 || methods > 7) return Status::kInvalidArgument;
    return layer->AuthRequest(session, static_cast<std::uint16_t>(methods), secret, encrypt != 0);
}

Status iax2_accept(iax_session* session, int format) {
    return Held(session) ? layer->Accept(session, static_cast<std::uint32_t>(format))
                         : Status::kNoSession;
}

Status iax2_reject(iax_session* session, const char* text, int cause) {
    return Held(session) ? layer->Reject(session, Text(text), cause) : Status::kNoSession;
}

Status iax2_hangup(iax_session* session, const char* text, int cause) {
    return Held(session) ? layer->Hangup(session, Text(text), cause) : Status::kNoSession;
}

Status iax2_ctl_ringing(iax_session* session) {
    return Held(session) ? layer->SendControl(session, Iax::kRinging) : Status::kNoSession;
}

Status iax2_ctl_answer(iax_session* session) {
    return Held(session) ? layer->SendControl(session, Iax::kAnswer) : Status::kNoSession;
}

Status iax2_ctl_busy(iax_session* session) {
    return Held(session) ? layer->SendControl(session, Iax::kBusy) : Status::kNoSession;
}

Status iax2_quelch(iax_session* session, int musicOnHold) {
    return Held(session) ? layer->Quelch(session, musicOnHold != 0) : Status::kNoSession;
}

Status iax2_unquelch(iax_session* session) {
    return Held(session) ? layer->SendIax(session, Iax::kUnquelch) : Status::kNoSession;
}

Status iax2_send_dtmf(iax_session* session, char digit) {
    return Held(session) ? layer->SendDtmf(session, digit) : Status::kNoSession;
}

Status iax2_send_text(iax_session* session, const char* text) {
    if (!Held(session)) return Status::kNoSession;
    return text ? layer->SendText(session, text) : Status::kInvalidArgument;
}

Status iax2_send_url(iax_session* session, const char* url) {
    if (!Held(session)) return Status::kNoSession;
    return url ? layer->SendUrl(session, url) : Status::kInvalidArgument;
}

Status iax2_send_voice(iax_session* session, int format, const unsigned char* data, int length,
                       int samples) {
    if (!Held(session)) return Status::kNoSession;
    if (!data || length <= 0 || format <= 0) return Status::kInvalidArgument;
    return layer->SendVoice(session, static_cast<std::uint32_t>(format),
                            {data, static_cast<std::size_t>(length)}, samples);
}

Status iax2_transfer(iax_session* session, const char* target) {
    if (!Held(session)) return Status::kNoSession;
    return target ? layer->Transfer(session, target) : Status::kInvalidArgument;
}

Status iax2_setup_transfer(iax_session* first, iax_session* second) {
    return Held(first) && Held(second) ? layer->SetupTransfer(first, second) : Status::kNoSession;
}

Status iax2_txrel(iax_session* session) {
    return Held(session) ? layer->TransferRelease(session) : Status::kNoSession;
}

iax_event* iax2_get_event(int block) {
    return layer ? layer->GetEvent(block != 0).release() : nullptr;
}

void iax_event_free(iax_event* event) {
    delete event;
}

int iax2_socket_fd() {
    return layer ? layer->SocketFd() : -1;
}

int iax2_idle_ms() {
    return layer ? layer->IdleMs() : -1;
}

Status iax2_poke(iax_session* session, const char* host) {
    if (!Held(session)) return Status::kNoSession;
    return host ? layer->Poke(session, host) : Status::kInvalidArgument;
}

Status iax2_ping(iax_session* session) {
    return Held(session) ? layer->SendIax(session, Iax::kPing) : Status::kNoSession;
}

Status iax2_lagrq(iax_session* session) {
    return Held(session) ? layer->SendIax(session, Iax::kLagRq) : Status::kNoSession;
}

Status iax2_dpreq(iax_session* session, const char* number) {
    if (!Held(session)) return Status::kNoSession;
    if (!number) return Status::kInvalidArgument;
    return layer->SendIax(session, Iax::kDpReq,
                          Iax::IeWriter().String(Iax::kIeCalledNumber, number));
}

Status iax2_dprep(iax_session* session, const char* number, int status) {
    if (!Held(session)) return Status::kNoSession;
    if (!number || status < 0 || status > 0xffff) return Status::kInvalidArgument;
    Iax::IeWriter ies;
    ies.String(Iax::kIeCalledNumber, number)
        .U16(Iax::kIeDialplanStatus, static_cast<std::uint16_t>(status));
    return layer->SendIax(session, Iax::kDpRep, ies);
}

Status iax2_dial(iax_session* session, const char* number) {
    if (!Held(session)) return Status::kNoSession;
    if (!number) return Status::kInvalidArgument;
    return layer->SendIax(session, Iax::kDial,
                          Iax::IeWriter().String(Iax::kIeCalledNumber, number));
}

Status iax2_mwi(iax_session* session, int messages) {
    if (!Held(session)) return Status::kNoSession;
    if (messages < 0 || messages > 0xffff) return Status::kInvalidArgument;
    return layer->SendIax(
        session, Iax::kMwi,
        Iax::IeWriter().U16(Iax::kIeMessageCount, static_cast<std::uint16_t>(messages)));
}

Status iax2_provision(iax_session* session, const char* deviceType) {
    if (!Held(session)) return Status::kNoSession;
    if (!deviceType) return Status::kInvalidArgument;
    return layer->SendIax(session, Iax::kProvision,
                          Iax::IeWriter().String(Iax::kIeDeviceType, deviceType));
}

Status iax2_fwdownl(iax_session* session, const char* deviceType) {
    if (!Held(session)) return Status::kNoSession;
    if (!deviceType) return Status::kInvalidArgument;
    return layer->SendIax(session, Iax::kFwDownl,
                          Iax::IeWriter().String(Iax::kIeDeviceType, deviceType));
}

Status iax2_fwdata(iax_session* session, const unsigned char* block, int length, int number) {
    if (!Held(session)) return Status::kNoSession;
    if (!block || length < 0 || length > 255 || number < 0) return Status::kInvalidArgument;
    Iax::IeWriter ies;
    ies.U32(Iax::kIeFirmwareBlockDesc, static_cast<std::uint32_t>(number));
    ies.Bytes(Iax::kIeFirmwareBlockData, {block, static_cast<std::size_t>(length)});
    return layer->SendIax(session, Iax::kFwData, ies);
}

Status iax2_unsupport(iax_session* session, int subclass) {
    if (!Held(session)) return Status::kNoSession;
    if (subclass < 0 || subclass > 255) return Status::kInvalidArgument;
    return layer->SendIax(
        session, Iax::kUnsupport,
        Iax::IeWriter().U8(Iax::kIeIaxUnknown, static_cast<std::uint8_t>(subclass)));
}

Status iax2_vnak(iax_session* session) {
    return Held(session) ? layer->SendIax(session, Iax::kVnak) : Status::kNoSession;
}

Status iax2_inval(iax_session* session) {
    return Held(session) ? layer->SendIax(session, Iax::kInval) : Status::kNoSession;
}

Status iax2_set_encryption(iax_session* session, const unsigned char* encryptKey,
                           const unsigned char* decryptKey, int bits) {
    if (!Held(session)) return Status::kNoSession;
    if (!encryptKey || !decryptKey || bits != 128) return Status::kInvalidArgument;
    return Done(session->cipher.SetEncryptKey(KeyFrom(encryptKey)) &&
                session->cipher.SetDecryptKey(KeyFrom(decryptKey)));
}

Status iax2_set_enc_on(iax_session* session) {
    if (!Held(session) || !session->cipher.HasKeys()) return Status::kNoSession;
    session->encrypting = true;
    return Status::kOk;
}

Status iax2_set_enc_off(iax_session* session) {
    if (!Held(session)) return Status::kNoSession;
    session->encrypting = false;
    return Status::kOk;
}

Status iax2_set_encr_aes_key(iax_session* session, const unsigned char* key) {
    if (!Held(session)) return Status::kNoSession;
    if (!key) return Status::kInvalidArgument;
    return Done(session->cipher.SetEncryptKey(KeyFrom(key)));
}

Status iax2_set_decr_aes_key(iax_session* session, const unsigned char* key) {
    if (!Held(session)) return Status::kNoSession;
    if (!key) return Status::kInvalidArgument;
    return Done(session->cipher.SetDecryptKey(KeyFrom(key)));
}

Status iax2_encrypt_frame(iax_session* session, std::vector<std::uint8_t>& datagram) {
    if (!Held(session)) return Status::kNoSession;
    if (datagram.size() < Iax::kMiniHeaderBytes) return Status::kInvalidArgument;
    return Done(session->cipher.Encrypt(datagram, IsFull(datagram) ? 4 : 2));
}

Status iax2_decrypt_frame(iax_session* session, std::vector<std::uint8_t>& datagram) {
    if (!Held(session)) return Status::kNoSession;
    const bool full = IsFull(datagram);
    std::vector<std::uint8_t> plain;
    if (!session->cipher.Decrypt(datagram, full ? 4 : 2, full ? 8 : 2, plain)) {
        return Status::kFailed;
    }
    datagram = std::move(plain);
    return Status::kOk;
}

Status iax2_set_local_rsa_key(iax_session* session, const char* pem) {
    if (!Held(session)) return Status::kNoSession;
    if (!pem) return Status::kInvalidArgument;
    session->localKey = Iax::RsaKey::FromPrivatePem(pem);
    return session->localKey ? Status::kOk : Status::kInvalidArgument;
}

Status iax2_set_peer_rsa_key(iax_session* session, const char* pem) {
    if (!Held(session)) return Status::kNoSession;
    if (!pem) return Status::kInvalidArgument;
    session->peerKey = Iax::RsaKey::FromPublicPem(pem);
    return session->peerKey ? Status::kOk : Status::kInvalidArgument;
}

std::vector<std::uint8_t> iax2_sign_bin(iax_session* session, const std::string& data) {
    if (!Held(session) || !session->localKey) return {};
    return session->localKey->Sign(Bytes(data));
}

std::string iax2_rsa_sign(iax_session* session, const std::string& data) {
    const auto signature = iax2_sign_bin(session, data);
    return signature.empty() ? std::string() : Iax::Base64Encode(signature);
}

bool iax2_check_signature_bin(iax_session* session, const std::string& data,
                              const std::vector<std::uint8_t>& signature) {
    return Held(session) && session->peerKey && session->peerKey->Verify(Bytes(data), signature);
}

bool iax2_rsa_verify(iax_session* session, const std::string& data, const std::string& signature) {
    const auto bytes = iax2_base64decode(signature);
    return bytes && iax2_check_signature_bin(session, data, *bytes);
}

std::string iax2_base64encode(const std::vector<std::uint8_t>& bytes) {
    return Iax::Base64Encode(bytes);
}

std::optional<std::vector<std::uint8_t>> iax2_base64decode(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    if (!Iax::Base64Decode(text, bytes)) return std::nullopt;
    return bytes;
}
