#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "peer_process.h"
#include "recording_handler.h"
#include "sip_call_manager.h"

// What a test may change about its engine.
struct HarnessOptions {
    // The calls' sound device; null runs their media on the network only.
    AudioLayer* audio = nullptr;
    // SIP timer T1: short, so that transaction timeouts come quickly.
    std::uint32_t t1Milliseconds = 500;
    // How often held calls keep their NAT bindings.
    std::chrono::milliseconds mediaKeepAlive = SipMediaKeepAlive::kDefaultPeriod;
};

// A SipCallManager bound to 127.0.0.1 on a port of the test's own, with a
// handler that records its events. The test thread plays the client: it
// calls the manager and polls the queue.
class ManagerHarness {
  public:
    explicit ManagerHarness(std::uint16_t port = FreeUdpPort(),
                            const std::string& address = "127.0.0.1",
                            const HarnessOptions& options = HarnessOptions());

    SipCallManager& manager() { return *manager_; }
    // The first port of the engine's RTP pool, one of its own, so that
    // engines of tests running side by side never share a port.
    std::uint16_t rtpBase() const { return rtpBase_; }

    // Polls until the next not yet returned event of that operation arrives.
    std::optional<RecordingHandler::Record> WaitFor(const std::string& operation,
                                                    std::chrono::milliseconds timeout);
    // Every event of that operation so far, returned by WaitFor or not: for
    // events whose order among the others is not fixed.
    std::vector<RecordingHandler::Record> Received(const std::string& operation);
    // Polls for a while and answers how many events of that operation came.
    std::size_t CountOver(const std::string& operation, std::chrono::milliseconds period);

    std::int32_t AddUser(const std::string& userName, const std::string& password,
                         const std::string& proxy, const std::string& domain = "ringova.test",
                         const std::string& callerId = "Test User");

  private:
    RecordingHandler handler_;
    std::unique_ptr<SipCallManager> manager_;
    std::size_t consumed_ = 0;
    std::uint16_t rtpBase_ = FreeRtpBase();
};

// A user of the engine on 127.0.0.1 (its SDP names that address too), offering
// these codecs.
std::int32_t AddLoopbackUser(ManagerHarness& engine, const std::string& name,
                             const std::string& proxy, std::initializer_list<std::int32_t> codecs);
