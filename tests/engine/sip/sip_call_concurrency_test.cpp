// Exports on live calls from several threads while the SIP thread handles
// the peer's re-offers: no export waits for another call's media, nothing
// deadlocks, and (under ThreadSanitizer) nothing races.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "support/manager_harness.h"
#include "support/sip_peers.h"
#include "support/stub_audio_layer.h"

namespace {

using namespace std::chrono_literals;

// A sound device whose streams take their time to start: Attach waits until
// the test lets it go (at most 5 s, so that a fault cannot hang the run).
class GatedAudioLayer final : public StubAudioLayer {
  public:
    Result Attach(std::int32_t, CrvMedia::MediaStreamSource*) override {
        std::unique_lock lock(mutex_);
        ++attaching_;
        changed_.notify_all();
        changed_.wait_for(lock, 5s, [this] { return open_; });
        return Result::Ok;
    }
    Result Detach(std::int32_t, std::int32_t) override { return Result::Ok; }

    bool AwaitAttaching(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return attaching_ > 0; });
    }
    void Open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int attaching_ = 0;
    bool open_ = false;
};

std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::int32_t AddUser(ManagerHarness& engine) {
    engine.manager().setSdpAddress(SipManager::SdpAddress::Origin, 0x7f000001);
    engine.manager().setSdpAddress(SipManager::SdpAddress::Connection, 0x7f000001);
    const auto user = engine.AddUser("alice", "alice-secret", "127.0.0.1:9");
    for (const std::int32_t codec : {0, 8, 29}) engine.manager().addUserCodec(user, codec);
    return user;
}

TEST(SipCallConcurrencyTest, AnExportOnOneCallDoesNotWaitForAnotherCallsMedia) {
    GatedAudioLayer device;
    ManagerHarness engine(FreeUdpPort(), "127.0.0.1", {&device});
    AddUser(engine);
    SippPeer callers(TestName(), "uac-call.xml",
                     static_cast<std::uint16_t>(engine.manager().sipPort()), "alice", 2,
                     {"-l", "2"});
    std::vector<std::int32_t> calls;
    for (int i = 0; i < 2; ++i) {
        const auto created = engine.WaitFor("CallCreated", 5s);
        ASSERT_TRUE(created) << "call " << i;
        calls.push_back(static_cast<std::int32_t>(created->numbers.at(1)));
    }

    auto acceptA =
        std::async(std::launch::async, [&] { return engine.manager().callAccept(calls[0]); });
    ASSERT_TRUE(device.AwaitAttaching(5s)) << "call A's media reaches the device";
    auto ringB =
        std::async(std::launch::async, [&] { return engine.manager().callRinging(calls[1]); });
    const bool returned = ringB.wait_for(2s) == std::future_status::ready;
    device.Open();
    EXPECT_TRUE(returned) << "call B's export waited for call A's device";
    EXPECT_EQ(ringB.get(), Result::Ok);
    EXPECT_EQ(acceptA.get(), Result::Ok);
    EXPECT_EQ(engine.manager().callAccept(calls[1]), Result::Ok);
    EXPECT_EQ(callers.Wait(15s), 0) << callers.Messages();
}

// Four client threads hold, resume, send digits to and hang up whatever calls
// are live while sipp callers put them on hold and take them off again.
TEST(SipCallConcurrencyTest, ExportsFromManyThreadsRaceThePeersReoffersWithoutDeadlock) {
    constexpr int kCalls = 6;
    ManagerHarness engine;
    AddUser(engine);
    SippPeer callers(TestName(), "uac-hold-offer.xml",
                     static_cast<std::uint16_t>(engine.manager().sipPort()), "alice", kCalls,
                     {"-l", "3", "-r", "5", "-key", "probe_port", "9"});

    std::mutex liveMutex;
    std::map<std::int32_t, std::chrono::steady_clock::time_point> live;
    std::atomic<bool> stop{false};
    std::atomic<int> operations{0};
    // Each worker acts on the calls that have been up at least `age`.
    auto worker = [&](std::chrono::milliseconds age, auto action) {
        return std::async(std::launch::async, [&, age, action] {
            while (!stop.load()) {
                std::vector<std::int32_t> targets;
                {
                    const std::lock_guard lock(liveMutex);
                    const auto now = std::chrono::steady_clock::now();
                    for (const auto& [call, since] : live) {
                        if (now - since >= age) targets.push_back(call);
                    }
                }
                for (const std::int32_t call : targets) {
                    action(call);
                    ++operations;
                }
                std::this_thread::sleep_for(5ms);
            }
        });
    };
    std::vector<std::future<void>> workers;
    workers.push_back(worker(0ms, [&](std::int32_t call) { engine.manager().callHold(call); }));
    workers.push_back(worker(0ms, [&](std::int32_t call) { engine.manager().callUnhold(call); }));
    workers.push_back(
        worker(0ms, [&](std::int32_t call) { engine.manager().callSendDtmf(call, 5); }));
    workers.push_back(worker(2500ms, [&](std::int32_t call) {
        if (engine.manager().callHangup(call) == Result::Ok) {
            const std::lock_guard lock(liveMutex);
            live.erase(call);
        }
    }));

    // The test thread is the client: it answers every call and drains the
    // events, until the callers are done or the time is up.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int answered = 0;
    while (std::chrono::steady_clock::now() < deadline && answered < kCalls) {
        const auto created = engine.WaitFor("CallCreated", 100ms);
        if (!created) continue;
        const auto call = static_cast<std::int32_t>(created->numbers.at(1));
        if (engine.manager().callAccept(call) == Result::Ok) {
            const std::lock_guard lock(liveMutex);
            live[call] = std::chrono::steady_clock::now();
        }
        ++answered;
    }
    EXPECT_EQ(answered, kCalls);
    std::this_thread::sleep_for(4s);
    stop = true;
    for (auto& running : workers) {
        EXPECT_EQ(running.wait_for(10s), std::future_status::ready) << "a worker is stuck";
    }
    EXPECT_GT(operations.load(), 100);
    EXPECT_TRUE(callers.Wait(30s).has_value()) << "sipp ends: " << callers.Messages();
    // The engine still answers: every call left can be hung up.
    const std::lock_guard lock(liveMutex);
    for (const auto& entry : live) engine.manager().callHangup(entry.first);
}

}  // namespace
