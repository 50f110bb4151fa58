#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "peer_process.h"

// The test registrar (scripts/peers/kamailio-registrar.cfg) on its own port
// of 127.0.0.1, started in the foreground and waited for until it answers.
// Accounts: alice/alice-secret, bob/bob-secret, carol/carol-secret; "blocked"
// is refused with 403.
class KamailioPeer {
  public:
    // maxExpires shortens every binding the registrar grants. Throws when
    // kamailio does not come up.
    KamailioPeer(const std::string& name, int maxExpires = 3600);

    std::uint16_t port() const { return port_; }
    // Every REGISTER the registrar handles leaves a line "REGISTER <user>" here.
    std::string Log() const { return ReadFile(process_->logPath()); }

  private:
    std::uint16_t port_;
    std::unique_ptr<PeerProcess> process_;
};

// One sipp run of a scenario under scripts/peers/sipp on its own port of
// 127.0.0.1, with every message it sends and receives logged: a UAS, or,
// given a remote port, a UAC calling `service` there. It ends after `calls`
// calls; `options` go to sipp as they are (media port, RTP echo, ...).
class SippPeer {
  public:
    SippPeer(const std::string& name, const std::string& scenario, std::uint16_t remotePort = 0,
             const std::string& service = "", int calls = 1,
             const std::vector<std::string>& options = {});

    std::uint16_t port() const { return port_; }
    // sipp's exit code (0: every call passed) once it ended within timeout.
    std::optional<int> Wait(std::chrono::milliseconds timeout) { return process_->Wait(timeout); }
    std::string Messages() const { return ReadFile(messagesPath_); }

  private:
    std::uint16_t port_;
    std::string messagesPath_;
    std::unique_ptr<PeerProcess> process_;
};

// A UDP socket on 127.0.0.1 that takes every datagram and never answers: a registrar
// or callee that has gone silent.
class SilentPeer {
  public:
    SilentPeer();
    ~SilentPeer();
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;
    std::uint16_t port() const { return port_; }

  private:
    int socket_;
    std::uint16_t port_ = 0;
};
