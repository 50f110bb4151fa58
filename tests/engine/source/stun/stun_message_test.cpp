// The Binding messages on the wire: the requests as a server reads them and
// the responses the client accepts or drops.

#include "stun_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const StunMessage::TransactionId kId = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

Bytes Attribute(std::uint16_t type, const Bytes& value) {
    Bytes out = {static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type),
                 static_cast<std::uint8_t>(value.size() >> 8),
                 static_cast<std::uint8_t>(value.size())};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes Address(std::uint16_t port, std::uint32_t address) {
    return {0,
            1,
            static_cast<std::uint8_t>(port >> 8),
            static_cast<std::uint8_t>(port),
            static_cast<std::uint8_t>(address >> 24),
            static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address)};
}

// A message of `type` around the attributes, its length field telling their
// size unless `length` says otherwise.
Bytes Message(std::uint16_t type, const std::vector<Bytes>& attributes, int length = -1) {
    Bytes body;
    for (const Bytes& attribute : attributes) {
        body.insert(body.end(), attribute.begin(), attribute.end());
    }
    const auto size = static_cast<std::uint16_t>(length < 0 ? body.size() : length);
    Bytes out = {static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type),
                 static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    out.insert(out.end(), kId.begin(), kId.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

const Bytes kMapped = Attribute(0x0001, Address(53004, 0xCB0071FE));
const Bytes kSource = Attribute(0x0004, Address(3478, 0xCB007101));
const Bytes kChanged = Attribute(0x0005, Address(3479, 0xCB007102));
const Bytes kXorMapped = Attribute(0x0020, Address(0x2F1E, 0xC813B6FA));
const Bytes kServer = Attribute(
    0x8022, {'V', 'o', 'v', 'i', 'd', 'a', '.', 'o', 'r', 'g', ' ', '0', '.', '9', '7', 0});

TEST(StunMessageTest, ReadsWhatAClassicServerAnswers) {
    const auto response = StunMessage::ParseBindingResponse(
        Message(0x0101, {kMapped, kSource, kChanged, kXorMapped, kServer}));
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->id, kId);
    EXPECT_EQ(response->mapped, (StunEndpoint{0xCB0071FE, 53004}));
    EXPECT_EQ(response->changed, (StunEndpoint{0xCB007102, 3479}));
}

TEST(StunMessageTest, AcceptsWhatALaterServerAddsAndTakesTheFirstOfARepeat) {
    const Bytes software = Attribute(0x8022, {'a', 'b', 'c'});
    Bytes padded = software;
    padded.push_back(0);
    const Bytes secondMapped = Attribute(0x0001, Address(1, 0x0A000001));
    const auto response =
        StunMessage::ParseBindingResponse(Message(0x0101, {padded, kMapped, secondMapped}));
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->mapped, (StunEndpoint{0xCB0071FE, 53004}));
    EXPECT_FALSE(response->changed.has_value());
}

TEST(StunMessageTest, DropsEverythingElse) {
    struct Case {
        const char* what;
        Bytes datagram;
    };
    const Bytes whole = Message(0x0101, {kMapped, kChanged});
    Bytes trailing = whole;
    trailing.push_back(0);
    const Bytes mappedIpv6 = Attribute(
        0x0001, {0, 2, 0x0D, 0x96, 0x20, 1, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    Bytes shortAddress = Address(3478, 0x7F000001);
    shortAddress.pop_back();
    const std::vector<Case> cases = {
        {"empty", {}},
        {"shorter than a header", Bytes(whole.begin(), whole.begin() + 19)},
        {"a request", Message(0x0001, {kMapped})},
        {"an error response", Message(0x0111, {Attribute(0x0009, {0, 0, 4, 0})})},
        {"length beyond the datagram", Message(0x0101, {kMapped}, 16)},
        {"length short of the datagram", trailing},
        {"half an attribute header", Message(0x0101, {kMapped, {0x80, 0x22}})},
        {"attribute past the end", Message(0x0101, {kMapped, {0x80, 0x22, 0, 12, 1, 2, 3, 4}})},
        {"padding past the end", Message(0x0101, {kMapped, Attribute(0x8022, {'a', 'b', 'c'})})},
        {"IPv6 mapped address", Message(0x0101, {mappedIpv6})},
        {"mapped address too short", Message(0x0101, {Attribute(0x0001, shortAddress)})},
        {"changed address too long", Message(0x0101, {kMapped, Attribute(0x0005, Bytes(12, 1))})},
        {"unknown mandatory attribute",
         Message(0x0101, {kMapped, Attribute(0x0030, {0, 0, 0, 0})})},
        {"no mapped address", Message(0x0101, {kChanged, kSource})},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(StunMessage::ParseBindingResponse(c.datagram).has_value()) << c.what;
    }
}

TEST(StunMessageTest, RequestsCarryTheChangeFlagsOnlyWhenAsked) {
    struct Case {
        bool changeIp;
        bool changePort;
        Bytes tail;
    };
    const std::vector<Case> cases = {
        {false, false, {}},
        {true, true, {0, 3, 0, 4, 0, 0, 0, 6}},
        {false, true, {0, 3, 0, 4, 0, 0, 0, 2}},
        {true, false, {0, 3, 0, 4, 0, 0, 0, 4}},
    };
    for (const Case& c : cases) {
        Bytes expected = {0, 1, 0, static_cast<std::uint8_t>(c.tail.size())};
        expected.insert(expected.end(), kId.begin(), kId.end());
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(StunMessage::EncodeBindingRequest(kId, c.changeIp, c.changePort), expected)
            << c.changeIp << c.changePort;
    }
}

TEST(StunMessageTest, TransactionIdsDoNotRepeat) {
    EXPECT_NE(StunMessage::NewTransactionId(), StunMessage::NewTransactionId());
}

}  // namespace
