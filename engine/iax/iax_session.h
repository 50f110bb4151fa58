#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "iax_cipher.h"
#include "iax_ies.h"
#include "iax_rsa_key.h"
#include "iax_scheduler.h"
#include "iax_timestamps.h"

namespace Iax {

// A reliable frame waiting for its acknowledgement.
struct PendingFrame {
    std::uint64_t id = 0;
    std::uint8_t outSequence = 0;
    std::uint8_t type = 0;
    std::uint32_t subclass = 0;
    std::uint32_t timestamp = 0;
    int retriesLeft = 0;
    int intervalMs = 0;
    // A transfer probe ends in TXREJ and is acknowledged only by TXACC.
    bool transfer = false;
    // Sent just before its session goes; dropped quietly when never answered.
    bool final = false;
    Scheduler::Id timer = 0;
    std::vector<std::uint8_t> bytes;
    sockaddr_in to{};
};

// One call or registration: its call numbers, peer, sequence counts,
// timestamps, authentication and encryption state, and its frames awaiting
// acknowledgement. Owned by the layer; callers hold it by pointer from
// iax_session_new (or a connect event) until they destroy it.
class Session {
  public:
    enum class TransferState { kNone, kRequested, kReady };
    enum class Registration { kNone, kRequested, kReleasing };

    static constexpr std::size_t kMaxCredentialLength = 79;

    explicit Session(std::uint16_t callNumber) : callNumber_(callNumber) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::uint16_t CallNumber() const { return callNumber_; }

    std::uint16_t peerCallNumber = 0;
    sockaddr_in peer{};

    TransferState transferState = TransferState::kNone;
    sockaddr_in transferPeer{};
    std::uint16_t transferCallNumber = 0;
    std::uint32_t transferId = 0;
    // On the side that set a transfer up: the other leg, and whether this
    // leg's peer reported ready.
    Session* transferPartner = nullptr;
    bool transferPeerReady = false;

    std::uint8_t outSequence = 0;
    std::uint8_t inSequence = 0;
    Timestamps timestamps;
    std::uint32_t lastReceivedTimestamp = 0;
    std::uint32_t lastVoiceFormatSent = 0;
    std::uint32_t lastVoiceFormatReceived = 0;
    // Added to a trunk's timestamp to give this call's voice a timestamp,
    // when the trunk carries none per call; set by its first trunked frame.
    std::optional<std::uint32_t> trunkOffset;
    int pingMs = 30;

    Registration registration = Registration::kNone;
    std::string server;
    std::string user;
    std::string secret;
    int refresh = 60;
    std::string releaseReason;

    // The request that opened the session (NEW, REGREQ or REGREL) and its
    // elements, kept so that it can be sent once more with a call token.
    std::uint8_t openingSubclass = 0;
    IeWriter openingIes;
    bool callTokenAnswered = false;

    // The challenge this side sent and what it offered, while it waits for
    // the answer.
    std::string challengeSent;
    std::uint16_t methodsOffered = 0;

    bool encrypting = false;
    Cipher cipher;
    std::unique_ptr<RsaKey> localKey;
    std::unique_ptr<RsaKey> peerKey;

    void* applicationData = nullptr;

    std::list<PendingFrame> pending;
    // Given up by its owner; stays only until its final frames are answered.
    bool closing = false;

  private:
    std::uint16_t callNumber_;
};

}  // namespace Iax
