#pragma once

// The IAX2 layer as flat functions over one process-wide endpoint, the form
// the IAX call manager uses: iax_ for what it drives, iax2_ for every
// protocol message and utility.
//
// Threads: the layer has no lock of its own. Every call, including
// iax2_get_event, must be serialised by the caller (the call manager holds
// one lock around each). Sessions are the layer's: a caller holds a pointer
// from iax_session_new or a connect event until iax2_destroy_session. Events
// are the caller's until iax_event_free.
//
// Requests answer an Iax::Status: kNoSession also for a layer that is not
// running.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "iax_event.h"
#include "iax_ies.h"
#include "iax_log.h"
#include "iax_session.h"
#include "iax_status.h"

using iax_session = Iax::Session;
using iax_event = Iax::Event;

// Binds the preferred port (4569 for 0), raising it while taken, on the
// dotted IPv4 address (all addresses for null); answers the bound port, or
// nothing when no port is free, the port is out of range or the address is
// not IPv4.
std::optional<std::uint16_t> iax_init(int preferredPort, const char* bindAddress = nullptr);
void iax2_shutdown();
// Where the layer's log lines go (none by default).
void iax2_set_log_sink(Iax::LogSink sink);

iax_session* iax_session_new();
void iax2_destroy_session(iax_session* session);

// server: "host[:port]"; refresh in seconds.
Iax::Status iax_register(iax_session* session, const char* server, const char* user,
                         const char* secret, int refresh);
Iax::Status iax_unregister(iax_session* session, const char* server, const char* user,
                           const char* secret, const char* reason);

// destination: "[user[:secret]@]host[:port][/number[@context]]".
Iax::Status iax_call(iax_session* session, const char* callerNumber, const char* callerName,
                     const char* destination, int format, int capability);
// Answering side: asks the caller to prove `secret` (methods: 1 plaintext,
// 2 MD5, 4 RSA); with `encrypt` the call switches to AES. The answer comes
// as an authentication-reply event.
Iax::Status iax2_auth_request(iax_session* session, int methods, const char* secret, int encrypt);
Iax::Status iax2_accept(iax_session* session, int format);
Iax::Status iax2_reject(iax_session* session, const char* text, int cause);
Iax::Status iax2_hangup(iax_session* session, const char* text, int cause);
Iax::Status iax2_ctl_ringing(iax_session* session);
Iax::Status iax2_ctl_answer(iax_session* session);
Iax::Status iax2_ctl_busy(iax_session* session);
Iax::Status iax2_quelch(iax_session* session, int musicOnHold);
Iax::Status iax2_unquelch(iax_session* session);
Iax::Status iax2_send_dtmf(iax_session* session, char digit);
Iax::Status iax2_send_text(iax_session* session, const char* text);
Iax::Status iax2_send_url(iax_session* session, const char* url);
Iax::Status iax2_send_voice(iax_session* session, int format, const unsigned char* data, int length,
                            int samples);
Iax::Status iax2_transfer(iax_session* session, const char* target);
Iax::Status iax2_setup_transfer(iax_session* first, iax_session* second);
Iax::Status iax2_txrel(iax_session* session);

// Null when nothing happened; with `block` waits up to the next scheduled
// time (at most a second) first.
iax_event* iax2_get_event(int block);
void iax_event_free(iax_event* event);
// For a caller that waits itself: the layer's socket (-1 before iax_init),
// and the milliseconds it may wait on it before iax2_get_event has work
// without a datagram (0: now; -1: nothing scheduled).
int iax2_socket_fd();
int iax2_idle_ms();

// Further protocol messages.
Iax::Status iax2_poke(iax_session* session, const char* host);
Iax::Status iax2_ping(iax_session* session);
Iax::Status iax2_lagrq(iax_session* session);
Iax::Status iax2_dpreq(iax_session* session, const char* number);
Iax::Status iax2_dprep(iax_session* session, const char* number, int status);
Iax::Status iax2_dial(iax_session* session, const char* number);
Iax::Status iax2_mwi(iax_session* session, int messages);
Iax::Status iax2_provision(iax_session* session, const char* deviceType);
Iax::Status iax2_fwdownl(iax_session* session, const char* deviceType);
Iax::Status iax2_fwdata(iax_session* session, const unsigned char* block, int length, int number);
Iax::Status iax2_unsupport(iax_session* session, int subclass);
Iax::Status iax2_vnak(iax_session* session);
Iax::Status iax2_inval(iax_session* session);

// Encryption: 16-byte AES-128 keys; bits must be 128. Switching it on needs
// both keys.
Iax::Status iax2_set_encryption(iax_session* session, const unsigned char* encryptKey,
                                const unsigned char* decryptKey, int bits);
Iax::Status iax2_set_enc_on(iax_session* session);
Iax::Status iax2_set_enc_off(iax_session* session);
Iax::Status iax2_set_encr_aes_key(iax_session* session, const unsigned char* key);
Iax::Status iax2_set_decr_aes_key(iax_session* session, const unsigned char* key);
// Encrypts or decrypts one whole datagram (full or mini frame) in place.
Iax::Status iax2_encrypt_frame(iax_session* session, std::vector<std::uint8_t>& datagram);
Iax::Status iax2_decrypt_frame(iax_session* session, std::vector<std::uint8_t>& datagram);

// RSA keys as PEM text: the local private key signs, the peer's public key
// verifies. Signatures travel in Base64.
Iax::Status iax2_set_local_rsa_key(iax_session* session, const char* pem);
Iax::Status iax2_set_peer_rsa_key(iax_session* session, const char* pem);
// Empty when the session has no local key.
std::string iax2_rsa_sign(iax_session* session, const std::string& data);
// Whether the peer's key verifies the signature (false also without a key).
bool iax2_rsa_verify(iax_session* session, const std::string& data, const std::string& signature);
std::vector<std::uint8_t> iax2_sign_bin(iax_session* session, const std::string& data);
bool iax2_check_signature_bin(iax_session* session, const std::string& data,
                              const std::vector<std::uint8_t>& signature);
std::string iax2_base64encode(const std::vector<std::uint8_t>& bytes);
// Nothing for text that is not Base64.
std::optional<std::vector<std::uint8_t>> iax2_base64decode(const std::string& text);
