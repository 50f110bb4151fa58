#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/manager_harness.h"
#include "support/peer_process.h"
#include "support/sip_peers.h"
#include "support/sip_wire.h"

namespace {

using namespace std::chrono_literals;

// Holds a UDP port on 127.0.0.1 the way another program would.
class PortHolder {
  public:
    explicit PortHolder(std::uint16_t port) : socket_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        bound_ = ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~PortHolder() { ::close(socket_); }
    bool bound() const { return bound_; }

  private:
    int socket_;
    bool bound_ = false;
};

TEST(SipStackTest, PortInUseRaisesToTheNextFreeOne) {
    const std::uint16_t requested = FreeUdpPort();
    PortHolder first(requested);
    PortHolder second(static_cast<std::uint16_t>(requested + 1));
    ASSERT_TRUE(first.bound() && second.bound());

    ManagerHarness harness(requested);
    ASSERT_TRUE(harness.manager().running());
    EXPECT_GE(harness.manager().sipPort(), requested + 2);
    EXPECT_TRUE(UdpPortInUse(static_cast<std::uint16_t>(harness.manager().sipPort())));
    EXPECT_FALSE(harness.WaitFor("GeneralFailure", 100ms));
}

TEST(SipStackTest, OptionsAreAnsweredWithTheMethodsWeAllow) {
    ManagerHarness harness;
    ASSERT_TRUE(harness.manager().running());
    const auto port = static_cast<std::uint16_t>(harness.manager().sipPort());
    const std::string reply = OptionsReply(port, 2s);
    ASSERT_EQ(reply.rfind("SIP/2.0 200", 0), 0u) << reply;
    const auto allow = HeaderValue(reply, "Allow");
    for (const char* method :
         {"INVITE", "ACK", "BYE", "CANCEL", "OPTIONS", "NOTIFY", "REFER", "MESSAGE"}) {
        EXPECT_NE(allow.find(method), std::string::npos) << method << " missing in " << allow;
    }
    EXPECT_EQ(HeaderValue(reply, "User-Agent"), "Ringova");
}

TEST(SipStackTest, InviteForAnUnknownUserIsAnswered404) {
    ManagerHarness harness;
    ASSERT_GE(harness.AddUser("alice", "pw", "127.0.0.1:9"), 0);
    const auto port = static_cast<std::uint16_t>(harness.manager().sipPort());
    SippPeer caller("InviteForAnUnknownUserIsAnswered404", "uac-invite-unknown-user.xml", port,
                    "nobody");
    EXPECT_EQ(caller.Wait(10s), 0) << caller.Messages();
    EXPECT_FALSE(harness.WaitFor("CallCreated", 100ms));
}

struct FailingSetUp {
    const char* name;
    const char* address;
    std::int64_t category;
};

TEST(SipStackTest, FailedSetUpPostsOneFailureAndRefusesEverything) {
    const FailingSetUp cases[] = {
        {"address not of this host", "192.0.2.1", 0},
        {"not an address at all", "127.0.0.1;transport=tcp", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManagerHarness harness(FreeUdpPort(), c.address);
        EXPECT_FALSE(harness.manager().running());
        const auto failure = harness.WaitFor("GeneralFailure", 1s);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->numbers.at(0), c.category);
        EXPECT_FALSE(failure->texts.at(0).empty());
        EXPECT_FALSE(harness.WaitFor("GeneralFailure", 100ms));

        EXPECT_EQ(harness.AddUser("alice", "pw", "127.0.0.1"), -1);
        EXPECT_EQ(harness.manager().registerUser(0), Result::NotAvailable);
        EXPECT_EQ(harness.manager().unregisterUser(0), Result::NotAvailable);
        EXPECT_EQ(harness.manager().removeUser(0), Result::NotAvailable);
    }
}

}  // namespace
