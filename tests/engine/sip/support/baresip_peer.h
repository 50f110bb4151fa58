#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "peer_process.h"

// baresip as a second user agent (scripts/peers/baresip) on its own ports of
// 127.0.0.1: one local account that answers every call at once and offers
// PCMU and PCMA, sends a sine of the given frequency and records what it
// receives. Dial and Hangup go through its control socket.
//
// One test thread uses an instance; the destructor stops baresip by PID.
class BaresipPeer {
  public:
    // toneHz: 10..20000. Throws std::runtime_error when baresip does not come
    // up (its log under the test's directory tells why).
    BaresipPeer(const std::string& name, int toneHz, const std::string& user = "baresip");

    std::uint16_t port() const { return port_; }
    // sip:USER@127.0.0.1:PORT, the address that reaches this peer.
    std::string uri() const;

    // Has baresip call uri; true once baresip took the command.
    bool Dial(const std::string& uri);
    // Ends baresip's current call; true once baresip took the command.
    bool Hangup();
    // Adds a second account for the same user that registers at the registrar on
    // 127.0.0.1:registrarPort with this password and answers like the first; true once
    // the registrar accepted it within timeout.
    bool Register(std::uint16_t registrarPort, const std::string& password,
                  std::chrono::milliseconds timeout);

    // The 8 kHz mono WAV of what baresip received in its latest call, "" when
    // it has not had one. Complete once that call has ended.
    std::string ReceivedAudioPath() const;

    bool Running() { return process_->Running(); }
    const std::string& logPath() const { return process_->logPath(); }

  private:
    bool Command(const std::string& command, const std::string& params);

    std::string directory_;
    std::string user_;
    std::uint16_t port_ = 0;
    std::uint16_t controlPort_ = 0;
    std::unique_ptr<PeerProcess> process_;
};
