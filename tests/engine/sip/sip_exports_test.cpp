// The SIP layer as the client reaches it: through the library's exports,
// with events delivered by PollEvents to registered callbacks.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "jack_dummy_server.h"
#include "ringova_engine.h"
#include "support/peer_process.h"
#include "support/sip_peers.h"

namespace {

using namespace std::chrono_literals;

struct Delivered {
    std::string what;
    int32_t id;
    int32_t value;
    std::string text;
};
std::vector<Delivered> delivered;

void OnRegistered(int32_t userId, const char* address, int32_t, int32_t) {
    delivered.push_back({"registered", userId, 0, address ? address : ""});
}
void OnUnregistered(int32_t userId) {
    delivered.push_back({"unregistered", userId, 0, ""});
}
void OnFailure(int32_t userId, int32_t, int32_t cause) {
    delivered.push_back({"failure", userId, cause, ""});
}

bool PollUntil(const std::string& what, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        PollEvents();
        for (const auto& event : delivered) {
            if (event.what == what) return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(SipExportsTest, RegistrationThroughTheLibrary) {
    KamailioPeer registrar("SipExportsTest");
    // The engine starts only with a sound device: a JACK dummy server is one.
    RingovaTest::JackDummyServer sound;
    ASSERT_TRUE(sound.Start("rgs" + std::to_string(getpid()), 8000, 128));
    InitializeApplicationHandler();
    SetUserRegisteredCbk(OnRegistered);
    SetUserUnregisteredCbk(OnUnregistered);
    SetUserRegistrationFailureCbk(OnFailure);
    const int32_t requested = FreeUdpPort();
    ASSERT_EQ(RingovaTest::WithoutLeakChecks([&] {
                  return InitCallManager(GetCurrentApplicationHandler(), requested, 0);
              }),
              0);
    EXPECT_GE(GetSipPort(), requested);

    const std::string proxy = "127.0.0.1:" + std::to_string(registrar.port());
    const int32_t alice =
        AddUser(0, "alice", "alice-secret", proxy.c_str(), "ringova.test", "Alice", nullptr);
    ASSERT_GE(alice, 0);
    ASSERT_EQ(RegisterUser(alice), 0);
    ASSERT_TRUE(PollUntil("registered", 10s));
    EXPECT_EQ(delivered.front().id, alice);
    EXPECT_EQ(delivered.front().text, "alice@ringova.test");
    EXPECT_EQ(RegisterUser(alice), -2);
    ASSERT_EQ(UnregisterUser(alice), 0);
    EXPECT_TRUE(PollUntil("unregistered", 10s));
    EXPECT_EQ(RemoveUser(alice), 0);
    EXPECT_EQ(RegisterUser(alice), -2) << "neither manager holds the user";
    EXPECT_EQ(DestroyCallManager(), 0);
}

}  // namespace
