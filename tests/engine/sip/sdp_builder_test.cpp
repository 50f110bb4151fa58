#include "sdp_builder.h"

#include <gtest/gtest.h>

#include "sdp_description.h"

namespace {

SdpBuilder::Input Input(std::vector<int> codecs) {
    SdpBuilder::Input input;
    input.userName = "ringova";
    input.sessionName = "call";
    input.originAddress = 0x7f000001;
    input.connectionAddress = 0xc0a80a14;
    input.port = 8000;
    input.codecs = std::move(codecs);
    input.sessionId = 12345;
    input.version = -2;
    return input;
}

TEST(SdpBuilderTest, WritesTheTemplateLineByLine) {
    EXPECT_EQ(SdpBuilder::Build(Input({0, 6, 29})),
              "v=0\r\n"
              "o=ringova 012345 42949672954294967294 IN IP4 127.0.0.1\r\n"
              "s=call\r\n"
              "c=IN IP4 192.168.10.20\r\n"
              "t=0 0\r\n"
              "m=audio 8000 RTP/AVP 0 8 101\r\n"
              "a=rtpmap:0 PCMU/8000\r\n"
              "a=rtpmap:8 PCMA/8000\r\n"
              "a=rtpmap:101 telephone-event/8000\r\n"
              "a=fmtp:101  0-15\r\n");
}

// Both iLBC modes share one encoding name; without the mode a peer takes
// either for the 30 ms one.
TEST(SdpBuilderTest, IlbcFormatsNameTheirMode) {
    const std::string text = SdpBuilder::Build(Input({28, 27}));
    EXPECT_NE(text.find("m=audio 8000 RTP/AVP 98 97\r\n"
                        "a=rtpmap:98 iLBC/8000\r\n"
                        "a=fmtp:98 mode=20\r\n"
                        "a=rtpmap:97 iLBC/8000\r\n"
                        "a=fmtp:97 mode=30\r\n"),
              std::string::npos)
        << text;
}

TEST(SdpBuilderTest, UserNameThatWouldBreakTheOriginLine) {
    struct Case {
        std::string configured;
        std::string originUser;
    };
    const Case cases[] = {
        {"", "-"},  // never set: the engine's default
        {" \t ", "-"},
        {"Ringova user", "Ringovauser"},  // as the client saves it
        {"Ringova_user", "Ringova_user"},
    };
    for (const auto& c : cases) {
        auto input = Input({0, 29});
        input.userName = c.configured;
        const std::string text = SdpBuilder::Build(input);
        EXPECT_NE(text.find("o=" + c.originUser + " 012345 "), std::string::npos) << text;
        // The call keeps its own SDP parsed to negotiate the answer against it.
        EXPECT_NE(SdpDescription::Parse(text), nullptr) << text;
    }
}

TEST(SdpBuilderTest, CodecListShapesTheMediaLine) {
    struct Case {
        std::vector<int> codecs;
        std::string mediaLine;
    };
    const Case cases[] = {
        {{}, "m=audio 8000 RTP/AVP\r\n"},
        {{0, 0}, "m=audio 8000 RTP/AVP 0 0\r\n"},  // duplicates stay listed
        {{24, 25, 27}, "m=audio 8000 RTP/AVP 110 111 97\r\n"},
        {{31, 30, -1, 3}, "m=audio 8000 RTP/AVP 5\r\n"},  // ids without a payload are left out
    };
    for (const auto& c : cases) {
        const std::string text = SdpBuilder::Build(Input(c.codecs));
        EXPECT_NE(text.find(c.mediaLine), std::string::npos) << text;
    }
}

TEST(SdpBuilderTest, OriginNumbersKeepTheirWrappingArithmetic) {
    EXPECT_EQ(SdpBuilder::FormatOriginNumber(0), "00");
    EXPECT_EQ(SdpBuilder::FormatOriginNumber(12345), "012345");
    EXPECT_EQ(SdpBuilder::FormatOriginNumber(-1), "42949672954294967295");
    EXPECT_EQ(SdpBuilder::OriginNumber(1000, 32767), 1000);
    // 1'700'000'000 * 20000 wraps in 32 bits before the division.
    const auto wrapped = static_cast<std::int32_t>(1'700'000'000u * 20000u);
    EXPECT_EQ(SdpBuilder::OriginNumber(1'700'000'000, 20000), wrapped / 32767);
    const auto drawn = SdpBuilder::DrawOriginNumbers(1'700'000'000);
    EXPECT_EQ(drawn.sessionId, SdpBuilder::DrawOriginNumbers(1'700'000'000).sessionId);
}

}  // namespace
