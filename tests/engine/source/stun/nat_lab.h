#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "support/peer_process.h"

// A STUN server (stund) behind one NAT behaviour that nftables makes, in
// network namespaces of the test's own (scripts/peers/stun-nat-lab): the
// server side holds 203.0.113.1 and .2, the router's public address is
// 203.0.113.254, the client sits at 10.77.0.2 (203.0.113.50 where nothing
// is translated). The namespaces go with the object.
class NatLab {
  public:
    static constexpr std::uint32_t kServerAddress = 0xCB007101;      // 203.0.113.1
    static constexpr std::uint32_t kRouterAddress = 0xCB0071FE;      // 203.0.113.254
    static constexpr std::uint32_t kOpenClientAddress = 0xCB007132;  // 203.0.113.50
    static constexpr std::uint16_t kServerPort = 3478;

    // Why this machine cannot build the laboratory; nothing when it can.
    static std::optional<std::string> Unavailable();

    // Throws std::runtime_error when the laboratory cannot be built.
    // udpTimeoutSeconds > 0: the router forgets a silent UDP flow (and what
    // the client contacted) after that long, as a NAT's binding expires.
    explicit NatLab(const std::string& behaviour, int udpTimeoutSeconds = 0);
    ~NatLab();
    NatLab(const NatLab&) = delete;
    NatLab& operator=(const NatLab&) = delete;

    const std::string& name() const { return name_; }
    std::string serverNamespace() const { return name_ + "-s"; }
    std::string routerNamespace() const { return name_ + "-n"; }
    // The server side's end of its link, where a capture sees every request.
    std::string serverInterface() const { return name_ + "-sa"; }

    // The calling thread's sockets live in one of the laboratory's
    // namespaces until the guard goes.
    class Inside {
      public:
        explicit Inside(const std::string& networkNamespace);
        ~Inside();
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

      private:
        int home_ = -1;
    };
    class ClientSide : public Inside {
      public:
        explicit ClientSide(const NatLab& lab) : Inside(lab.name_ + "-c") {}
    };
    class ServerSide : public Inside {
      public:
        explicit ServerSide(const NatLab& lab) : Inside(lab.serverNamespace()) {}
    };

  private:
    std::string name_;
    std::unique_ptr<PeerProcess> stund_;
};
