#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "iax_call_numbers.h"
#include "iax_clock.h"
#include "iax_event.h"
#include "iax_frame.h"
#include "iax_ies.h"
#include "iax_scheduler.h"
#include "iax_session.h"
#include "iax_socket.h"
#include "iax_status.h"

namespace Iax {

// What a call request carries.
struct CallRequest {
    // "[user[:secret]@]host[:port][/number[@context]]"
    std::string destination;
    std::string callerNumber;
    std::string callerName;
    std::uint32_t format = 0;
    std::uint32_t capability = 0;
};

// How one full frame goes out.
struct SendOptions {
    bool reliable = true;
    bool final = false;
    // A transfer probe: to the transfer peer, retried at most every second.
    bool transfer = false;
    std::optional<std::uint32_t> timestamp;
};

// One IAX2 endpoint: its UDP socket, its sessions, the scheduler of
// retransmissions and the events waiting to be taken. The layer keeps no lock
// of its own: its owner serialises every call into it. Operations on a
// session answer a Status; an unreliable frame the socket did not take is
// kFailed, a reliable one is retried like a lost one.
class Layer {
  public:
    explicit Layer(Clock& clock);
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Binds the preferred port (the default port for 0) or, while that fails,
    // the next higher one, on `address` (all addresses by default); answers
    // the bound port, or nothing when no port is free.
    std::optional<std::uint16_t> Init(std::uint16_t preferredPort,
                                      in_addr address = {htonl(INADDR_ANY)});
    // Closes the socket and drops every session, frame and event.
    void Shutdown();
    // The bound port; -1 before Init.
    int Port() const { return port_; }

    // Null when every call number is taken.
    Session* NewSession();
    // The session goes, and with it its retransmissions and queued events;
    // a final frame it still waits on keeps it hidden until answered.
    void DestroySession(Session* session);
    std::size_t SessionCount() const { return sessions_.size(); }
    // A session of this layer that its owner still holds (not yet destroyed).
    bool Owns(const Session* session) const;

    Status Register(Session* session, const std::string& server, const std::string& user,
                    const std::string& secret, int refreshSeconds);
    Status Unregister(Session* session, const std::string& server, const std::string& user,
                      const std::string& secret, const std::string& reason = {});

    Status Call(Session* session, const CallRequest& request);
    // Asks the caller to authenticate; `methods` are the AuthMethod bits.
    // With `encrypt` the call switches to AES once the caller has the challenge.
    Status AuthRequest(Session* session, std::uint16_t methods, const std::string& secret,
                       bool encrypt);
    Status Accept(Session* session, std::uint32_t format);
    Status Reject(Session* session, const std::string& text, int cause);
    Status Hangup(Session* session, const std::string& text, int cause);
    Status SendControl(Session* session, std::uint8_t subclass);
    Status Quelch(Session* session, bool musicOnHold);
    Status SendDtmf(Session* session, char digit);
    Status SendText(Session* session, const std::string& text);
    Status SendUrl(Session* session, const std::string& url);
    Status SendVoice(Session* session, std::uint32_t format, std::span<const std::uint8_t> data,
                     int samples);
    // Any IAX message with the given elements (POKE, PING, DPREQ, MWI, ...).
    Status SendIax(Session* session, std::uint8_t subclass, const IeWriter& ies = {});
    // POKE to a host ("host[:port]") from a fresh session.
    Status Poke(Session* session, const std::string& host);

    // Blind transfer: asks the peer to call `target`.
    Status Transfer(Session* session, const std::string& target);
    // Native transfer: tells both peers to talk to each other directly.
    Status SetupTransfer(Session* first, Session* second);
    Status TransferRelease(Session* session);

    // Runs what is due, then reads datagrams (at most 64) until one gives an
    // event; with `block`, first waits for a datagram until the next
    // scheduled time (at most a second). Null when nothing happened.
    std::unique_ptr<Event> GetEvent(bool block);
    // For a caller that waits on the socket itself: the socket (-1 before
    // Init), and how long it may sleep before the layer has work of its own
    // (0 with events waiting, -1 with nothing scheduled).
    int SocketFd() const { return socket_.Fd(); }
    int IdleMs();

    // The receive path for one datagram, as if read from the socket.
    void HandleDatagram(std::span<const std::uint8_t> datagram, const sockaddr_in& from);
    // Datagrams (and trunked voice frames) dropped as malformed,
    // contradictory or for no session.
    std::uint64_t DroppedFrames() const { return dropped_; }

  private:
    struct Incoming {
        const FullFrameHeader& header;
        const Ies& ies;
        std::span<const std::uint8_t> payload;
        const sockaddr_in& from;
    };
    using Handler = void (Layer::*)(Session&, const Incoming&);
    struct IaxHandler {
        std::uint8_t subclass;
        Handler handler;
    };
    static const IaxHandler kIaxHandlers[];

    // Exists also counts sessions that are closing.
    bool Exists(const Session* session) const;
    bool HasPeer(const Session* session) const;
    void Free(Session* session);
    void Drop();
    void Queue(std::unique_ptr<Event> event);
    std::unique_ptr<Event> MakeEvent(EventType type, Session& session);
    void RunDue();
    void ReadDatagrams();

    // Sending and retransmission (iax_layer_send.cpp).
    bool SendFull(Session& session, std::uint8_t type, std::uint32_t subclass,
                  std::span<const std::uint8_t> payload, const SendOptions& options = {});
    // The first request of a session, with an empty call token that tells
    // the peer it may ask for one.
    bool SendOpening(Session& session, std::uint8_t subclass, const IeWriter& ies);
    // HANGUP or REJECT with the cause text and, when 1..255, the cause code.
    Status SendFinal(Session* session, std::uint8_t subclass, const std::string& text, int cause);
    Status SendFullResult(Session* session, std::uint8_t type, std::uint32_t subclass,
                          std::span<const std::uint8_t> payload, const SendOptions& options = {});
    void SendAck(Session& session, const FullFrameHeader& header, const sockaddr_in& to);
    void Retransmit(Session& session, std::uint64_t frameId);
    void Acknowledge(Session& session, std::uint8_t peerInSequence);
    void CancelPending(Session& session, bool keepFinal, bool transferOnly);

    // Receiving (iax_layer_receive.cpp).
    Session* FindForFull(std::uint16_t source, std::uint16_t destination, const sockaddr_in& from);
    Session* FindForMini(std::uint16_t source, const sockaddr_in& from);
    void HandleFull(Session* session, const ParsedFrame& frame, const sockaddr_in& from);
    void HandleMini(Session& session, const ParsedFrame& frame);
    void HandleTrunk(std::span<const std::uint8_t> datagram, const sockaddr_in& from);
    // A mini frame's 16 bits of timestamp completed from the call's last one.
    std::uint32_t MiniTimestamp(Session& session, std::uint16_t low);
    std::uint32_t TrunkTimestamp(Session& session, std::uint32_t trunkTimestamp);
    void QueueVoice(Session& session, std::uint32_t timestamp,
                    std::span<const std::uint8_t> payload);
    void Dispatch(Session& session, const Incoming& incoming);
    void HandleIax(Session& session, const Incoming& incoming);
    Session* AcceptNewPeer(const FullFrameHeader& header, const sockaddr_in& from);
    void OnNew(Session& session, const Incoming& incoming);
    void OnPing(Session& session, const Incoming& incoming);
    void OnPong(Session& session, const Incoming& incoming);
    void OnPoke(Session& session, const Incoming& incoming);
    void OnLagRequest(Session& session, const Incoming& incoming);
    void OnVnak(Session& session, const Incoming& incoming);
    void OnAccept(Session& session, const Incoming& incoming);
    // A peer that asks for a call token holds no call yet: the opening
    // request goes again from the start, carrying the token.
    bool OnCallToken(Session& session, const Ies& ies, const sockaddr_in& from);

    // Authentication and registration (iax_layer_registration.cpp).
    void OnAuthRequest(Session& session, const Incoming& incoming);
    void OnAuthReply(Session& session, const Incoming& incoming);
    void OnRegAuth(Session& session, const Incoming& incoming);
    void OnRegAck(Session& session, const Incoming& incoming);
    void OnRegReject(Session& session, const Incoming& incoming);
    void QueueRegistrationOutcome(Session& session, const Incoming& incoming, EventType type);
    // An opening request may be asked for a call token; an answer to a
    // challenge goes inside the call the token opened.
    Status SendRegistration(Session& session, std::uint8_t subclass, const IeWriter& extra,
                            bool opening = false);
    Status PrepareRegistration(Session* session, const std::string& server, const std::string& user,
                               const std::string& secret);

    // Native transfer (iax_layer_transfer.cpp).
    void OnTransferRequest(Session& session, const Incoming& incoming);
    void OnTransferConnect(Session& session, const Incoming& incoming);
    void OnTransferAccept(Session& session, const Incoming& incoming);
    void OnTransferReady(Session& session, const Incoming& incoming);
    void OnTransferRelease(Session& session, const Incoming& incoming);
    void OnTransferReject(Session& session, const Incoming& incoming);
    void AbandonTransfer(Session& session);

    Clock& clock_;
    UdpSocket socket_;
    int port_ = -1;
    CallNumbers callNumbers_;
    // Newest first.
    std::list<std::unique_ptr<Session>> sessions_;
    Scheduler scheduler_;
    std::deque<std::unique_ptr<Event>> events_;
    std::uint64_t nextFrameId_ = 1;
    std::uint64_t dropped_ = 0;
};

}  // namespace Iax
