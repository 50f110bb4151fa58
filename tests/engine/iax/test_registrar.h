#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace IaxTest {

// A small IAX2 registrar for one user on 127.0.0.1, written from the protocol
// description on its own (it shares no code with the layer under test): it
// challenges every registration and release, checks the answer, and grants,
// refuses or releases. Its frames are never lost on loopback, so it does not
// retransmit. A silent registrar answers nothing at all. One that demands a
// call token answers a request that opens a call without it with the token,
// keeping nothing.
class TestRegistrar {
  public:
    struct Settings {
        std::string user = "alice";
        std::string secret = "secret";
        std::uint16_t methods = 2;  // MD5
        std::uint16_t grantedRefresh = 60;
        bool silent = false;
        std::string callToken;  // demanded when set
    };
    // What reached the registrar: every IAX message but acknowledgements.
    struct Message {
        std::uint8_t subclass;
        bool retransmitted;
        std::map<std::uint8_t, std::string> ies;
    };

    explicit TestRegistrar(Settings settings);
    ~TestRegistrar();
    TestRegistrar(const TestRegistrar&) = delete;
    TestRegistrar& operator=(const TestRegistrar&) = delete;

    std::uint16_t Port() const { return port_; }
    std::vector<Message> Messages() const;

  private:
    struct Call {
        std::uint16_t ownNumber;
        std::uint8_t outSequence = 0;
        std::uint8_t inSequence = 0;
        std::string challenge;
    };

    void Serve();
    void Handle(const std::vector<std::uint8_t>& datagram, std::uint16_t fromPort);
    void Send(Call& call, std::uint16_t peerCall, std::uint16_t toPort, std::uint32_t timestamp,
              std::uint8_t subclass, const std::vector<std::uint8_t>& ies, bool counted);
    void Answer(Call& call, const Message& message, std::uint16_t peerCall, std::uint16_t toPort);
    void SendCallToken(std::uint16_t peerCall, std::uint16_t toPort, std::uint32_t timestamp);

    Settings settings_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> running_{true};
    std::map<std::pair<std::uint16_t, std::uint16_t>, Call> calls_;
    std::uint16_t nextCall_ = 100;
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    std::thread thread_;
};

}  // namespace IaxTest
