#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "iax_call_manager.h"
#include "layer_endpoint.h"
#include "recording_handler.h"
#include "test_audio_layer.h"

namespace IaxCallsTest {

// The engine's IAX call manager, bound on loopback, with a sound layer the
// test plays and a handler that records its events, facing a protocol layer
// of the test's own as the far end. The test thread plays the client and
// keeps the far end running while it waits.
class ManagerFixture {
  public:
    static constexpr std::uint16_t kEnginePort = 45000;
    static constexpr std::uint16_t kPeerPort = 45100;

    explicit ManagerFixture(std::uint16_t enginePort = kEnginePort);
    ~ManagerFixture();

    IaxCallManager& manager() { return *manager_; }
    IaxTest::LayerEndpoint& peer() { return peer_; }
    TestAudioLayer& audio() { return audio_; }
    std::uint16_t enginePort() const { return static_cast<std::uint16_t>(manager_->port()); }
    // "127.0.0.1:<peer port>", the host of users that call the far end.
    std::string PeerHost() const;

    // A user named alice at the far end, with u-law and GSM.
    std::int32_t AddUser(const std::string& password = "secret");

    // The next not yet returned engine event of that operation.
    std::optional<RecordingHandler::Record> WaitFor(const std::string& operation,
                                                    std::chrono::milliseconds limit);
    // The next far-end event of that type.
    std::unique_ptr<Iax::Event> PeerWaitFor(Iax::EventType type, std::chrono::milliseconds limit);
    // Keeps both sides running.
    void Idle(std::chrono::milliseconds span);
    // A further far end, kept running while the test waits.
    void AlsoRun(IaxTest::LayerEndpoint& other) { others_.push_back(&other); }

  private:
    void Step();

    RecordingHandler handler_;
    TestAudioLayer audio_;
    std::unique_ptr<IaxCallManager> manager_;
    IaxTest::LayerEndpoint peer_{kPeerPort};
    std::size_t consumed_ = 0;
    std::vector<IaxTest::LayerEndpoint*> others_;
};

}  // namespace IaxCallsTest
