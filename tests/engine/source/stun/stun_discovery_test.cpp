// The NAT type test sequence, step by step: which request goes next and what
// each run of answers and silences concludes.

#include "stun_discovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Request = StunDiscovery::Request;
using Target = StunDiscovery::Target;

const StunEndpoint kLocal{0x0A4D0002, 40000};
const StunEndpoint kPublic{0xCB0071FE, 40000};
const StunEndpoint kOtherPort{0xCB0071FE, 51000};
const StunEndpoint kOtherAddress{0xCB0071FD, 40000};
const StunEndpoint kChanged{0xCB007102, 3479};

const Request kPlain{Target::Server, false, false};
const Request kChangeBoth{Target::Server, true, true};
const Request kToOther{Target::OtherAddress, false, false};
const Request kChangePort{Target::Server, false, true};

// One answer (the pair the server saw) or, when empty, silence.
using Event = std::optional<StunEndpoint>;

struct Scenario {
    const char* name;
    std::vector<Event> events;
    // The request after each event but the last.
    std::vector<Request> requests;
    StunNetworkType type;
};

TEST(StunDiscoveryTest, EachRunOfAnswersEndsInItsType) {
    const std::vector<Scenario> scenarios = {
        {"blocked", {std::nullopt}, {}, StunNetworkType::Blocked},
        {"open", {kLocal, kLocal}, {kChangeBoth}, StunNetworkType::Open},
        {"symmetric firewall",
         {kLocal, std::nullopt},
         {kChangeBoth},
         StunNetworkType::SymmetricFirewall},
        {"full cone", {kPublic, kPublic}, {kChangeBoth}, StunNetworkType::FullCone},
        {"restricted cone",
         {kPublic, std::nullopt, kPublic, kPublic},
         {kChangeBoth, kToOther, kChangePort},
         StunNetworkType::RestrictedCone},
        {"port restricted cone",
         {kPublic, std::nullopt, kPublic, std::nullopt},
         {kChangeBoth, kToOther, kChangePort},
         StunNetworkType::PortRestrictedCone},
        {"symmetric, new port",
         {kPublic, std::nullopt, kOtherPort},
         {kChangeBoth, kToOther},
         StunNetworkType::Symmetric},
        {"symmetric, new address",
         {kPublic, std::nullopt, kOtherAddress},
         {kChangeBoth, kToOther},
         StunNetworkType::Symmetric},
        {"other address silent",
         {kPublic, std::nullopt, std::nullopt},
         {kChangeBoth, kToOther},
         StunNetworkType::Unknown},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        StunDiscovery discovery;
        EXPECT_EQ(discovery.start(), kPlain);
        std::optional<StunNetworkType> type;
        for (std::size_t i = 0; i < s.events.size(); ++i) {
            ASSERT_FALSE(type.has_value()) << "concluded early at event " << i;
            const StunDiscovery::Outcome outcome =
                s.events[i] ? discovery.onResponse(*s.events[i], kChanged, kLocal)
                            : discovery.onTimeout();
            if (i + 1 < s.events.size()) {
                ASSERT_TRUE(outcome.next.has_value()) << "event " << i;
                EXPECT_EQ(*outcome.next, s.requests[i]) << "event " << i;
            }
            type = outcome.type;
        }
        EXPECT_EQ(type, s.type);
        EXPECT_EQ(discovery.step(), 6);
        const bool answered = s.events.front().has_value();
        EXPECT_EQ(discovery.firstMapped(), answered ? *s.events.front() : StunEndpoint{});
    }
}

TEST(StunDiscoveryTest, WithoutTheServersOtherAddressNothingCanBeTold) {
    StunDiscovery discovery;
    discovery.start();
    const StunDiscovery::Outcome outcome = discovery.onResponse(kPublic, std::nullopt, kLocal);
    EXPECT_EQ(outcome.type, StunNetworkType::Unknown);
    EXPECT_FALSE(outcome.next.has_value());
}

TEST(StunDiscoveryTest, StartingAgainForgetsTheLastRun) {
    StunDiscovery discovery;
    discovery.start();
    discovery.onResponse(kPublic, kChanged, kLocal);
    EXPECT_EQ(discovery.start(), kPlain);
    EXPECT_EQ(discovery.step(), 1);
    EXPECT_FALSE(discovery.otherAddress().has_value());
}

}  // namespace
