#include "sdp_negotiation.h"

#include <gtest/gtest.h>

#include "sdp_builder.h"
#include "sdp_description.h"

namespace {

std::string Own(std::vector<int> codecs) {
    SdpBuilder::Input input;
    input.userName = "ringova";
    input.sessionName = "ringova";
    input.originAddress = input.connectionAddress = 0x7f000001;
    input.port = 40000;
    input.codecs = std::move(codecs);
    return SdpBuilder::Build(input);
}

std::string Peer(const std::string& media, const std::string& attributes,
                 const std::string& connection = "c=IN IP4 10.0.0.7\r\n") {
    return "v=0\r\no=peer 1 1 IN IP4 10.0.0.7\r\ns=-\r\n" + connection + "t=0 0\r\n" + media +
           attributes;
}

struct Case {
    const char* name;
    std::vector<int> own;
    std::string peer;
    SdpNegotiation::Outcome outcome;
    int codec;
    int remotePayloadType;
};

void ExpectNegotiated(const Case& c) {
    SCOPED_TRACE(c.name);
    auto own = SdpDescription::Parse(Own(c.own));
    auto peer = SdpDescription::Parse(c.peer);
    ASSERT_TRUE(own && peer);
    const auto result = SdpNegotiation::Negotiate(*own, *peer);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.codec, c.codec);
    EXPECT_EQ(result.remotePayloadType, c.remotePayloadType);
}

TEST(SdpNegotiationTest, PeerOrderDecides) {
    using O = SdpNegotiation::Outcome;
    const Case cases[] = {
        {"offer order wins", {0, 6, 29}, Peer("m=audio 5004 RTP/AVP 8 0\r\n", ""), O::Agreed, 6, 8},
        {"static types need no rtpmap",
         {6},
         Peer("m=audio 5004 RTP/AVP 0 8\r\n", ""),
         O::Agreed,
         6,
         8},
        {"peer's dynamic number kept",
         {27},
         Peer("m=audio 5004 RTP/AVP 102\r\n", "a=rtpmap:102 ILBC/8000\r\n"),
         O::Agreed,
         27,
         102},
        {"speex found by name alone",
         {25},
         Peer("m=audio 5004 RTP/AVP 96\r\n", "a=rtpmap:96 speex/16000\r\n"),
         O::Agreed,
         24,
         96},
        {"rate must match",
         {24},
         Peer("m=audio 5004 RTP/AVP 96\r\n", "a=rtpmap:96 speex/16000\r\n"),
         O::NoCommonCodec,
         255,
         255},
        {"telephone-event never chosen",
         {29, 0},
         Peer("m=audio 5004 RTP/AVP 101 0\r\n", "a=rtpmap:101 telephone-event/8000\r\n"),
         O::Agreed,
         0,
         0},
        {"only telephone-event in common",
         {29, 0},
         Peer("m=audio 5004 RTP/AVP 101 8\r\n", "a=rtpmap:101 telephone-event/8000\r\n"),
         O::NoCommonCodec,
         255,
         255},
        {"second audio line counts",
         {3},
         Peer("m=audio 5004 RTP/AVP 0\r\nm=audio 5006 RTP/AVP 5\r\n", ""),
         O::Agreed,
         3,
         5},
        {"video is ignored",
         {0},
         Peer("m=video 5008 RTP/AVP 31\r\nm=audio 5004 RTP/AVP 0\r\n", ""),
         O::Agreed,
         0,
         0},
        {"empty own list", {}, Peer("m=audio 5004 RTP/AVP 0\r\n", ""), O::NoCommonCodec, 255, 255},
        {"no audio line",
         {0},
         Peer("m=video 5008 RTP/AVP 31\r\n", ""),
         O::NoAudioAddress,
         255,
         255},
        {"no connection address",
         {0},
         Peer("m=audio 5004 RTP/AVP 0\r\n", "", ""),
         O::NoAudioAddress,
         255,
         255},
        {"audio port 0", {0}, Peer("m=audio 0 RTP/AVP 0\r\n", ""), O::NoAudioAddress, 255, 255},
        {"octet past 255",
         {0},
         Peer("m=audio 5004 RTP/AVP 0\r\n", "", "c=IN IP4 999.1.1.1\r\n"),
         O::UnusableAddress,
         255,
         255},
        {"host name",
         {0},
         Peer("m=audio 5004 RTP/AVP 0\r\n", "", "c=IN IP4 media.example\r\n"),
         O::UnusableAddress,
         255,
         255},
    };
    for (const auto& c : cases) ExpectNegotiated(c);
}

// iLBC 30 (codec 27) and iLBC 20 (codec 28) share the encoding name; only the
// fmtp mode tells them apart, and a side that decodes the other mode hears
// nothing.
TEST(SdpNegotiationTest, IlbcModeMustMatch) {
    using O = SdpNegotiation::Outcome;
    const auto ilbc = [](const std::string& fmtp) {
        return Peer("m=audio 5004 RTP/AVP 102\r\n", "a=rtpmap:102 iLBC/8000\r\n" + fmtp);
    };
    const Case cases[] = {
        {"engine offering 20 to engine", {28, 29}, Own({28, 29}), O::Agreed, 28, 98},
        {"engine offering 30 to engine", {27, 29}, Own({27, 29}), O::Agreed, 27, 97},
        {"mode 20", {28}, ilbc("a=fmtp:102 mode=20\r\n"), O::Agreed, 28, 102},
        {"mode 30", {27}, ilbc("a=fmtp:102 mode=30\r\n"), O::Agreed, 27, 102},
        {"no mode means 30", {27}, ilbc(""), O::Agreed, 27, 102},
        {"other parameters and blanks",
         {28},
         ilbc("a=fmtp:102 foo=1; MODE = 20 \r\n"),
         O::Agreed,
         28,
         102},
        {"both listed, peer's mode picks",
         {27, 28},
         ilbc("a=fmtp:102 mode=20\r\n"),
         O::Agreed,
         28,
         102},
        {"peer's 20 against our 30",
         {27},
         ilbc("a=fmtp:102 mode=20\r\n"),
         O::NoCommonCodec,
         255,
         255},
        {"peer without mode against our 20", {28}, ilbc(""), O::NoCommonCodec, 255, 255},
        {"unknown mode", {27, 28}, ilbc("a=fmtp:102 mode=25\r\n"), O::NoCommonCodec, 255, 255},
        {"mismatch falls through to the next codec",
         {28, 0},
         Peer("m=audio 5004 RTP/AVP 102 0\r\n", "a=rtpmap:102 iLBC/8000\r\n"),
         O::Agreed,
         0,
         0},
        {"peer's second iLBC line has our mode",
         {27},
         Peer("m=audio 5004 RTP/AVP 102 103\r\n",
              "a=rtpmap:102 iLBC/8000\r\na=fmtp:102 mode=20\r\n"
              "a=rtpmap:103 iLBC/8000\r\na=fmtp:103 mode=30\r\n"),
         O::Agreed,
         27,
         103},
    };
    for (const auto& c : cases) ExpectNegotiated(c);
}

TEST(SdpNegotiationTest, ReportsPeerTransportAndEventPayload) {
    auto own = SdpDescription::Parse(Own({0, 29}));
    auto peer = SdpDescription::Parse(
        Peer("m=audio 5004 RTP/AVP 0 100\r\n", "a=rtpmap:100 telephone-event/8000\r\n"));
    ASSERT_TRUE(own && peer);
    const auto result = SdpNegotiation::Negotiate(*own, *peer);
    EXPECT_EQ(result.peer.address, "10.0.0.7");
    EXPECT_EQ(result.peer.port, 5004);
    EXPECT_EQ(result.remoteEventPayloadType, 100);
}

TEST(SdpNegotiationTest, MediaLevelAddressServesWhenSessionHasNone) {
    auto peer =
        SdpDescription::Parse(Peer("m=audio 5004 RTP/AVP 0\r\n", "c=IN IP4 10.1.1.1\r\n", ""));
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->AudioTransport());
    EXPECT_EQ(peer->AudioTransport()->address, "10.1.1.1");
}

TEST(SdpNegotiationTest, HoldAddressIsRecognised) {
    auto held =
        SdpDescription::Parse(Peer("m=audio 5004 RTP/AVP 0\r\n", "", "c=IN IP4 0.0.0.0\r\n"));
    auto live = SdpDescription::Parse(Peer("m=audio 5004 RTP/AVP 0\r\n", ""));
    ASSERT_TRUE(held && live);
    EXPECT_TRUE(held->IsHoldAddress());
    EXPECT_FALSE(live->IsHoldAddress());
}

TEST(SdpNegotiationTest, RejectStatuses) {
    EXPECT_EQ(SdpNegotiation::RejectStatus(SdpNegotiation::Outcome::NoCommonCodec), 415);
    EXPECT_EQ(SdpNegotiation::RejectStatus(SdpNegotiation::Outcome::NoAudioAddress), 484);
    EXPECT_EQ(SdpNegotiation::RejectStatus(SdpNegotiation::Outcome::UnusableAddress), 488);
}

TEST(SdpDescriptionTest, MalformedTextIsRejected) {
    static constexpr char kEmbeddedNul[] = "m=audio 6000 RTP/AVP 0\r\na=rtpmap:0 PC\0MU/8000\r\n";
    const std::string head = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nt=0 0\r\n";
    const std::string cases[] = {
        "",
        "garbage",
        "v=0\r\nm=audio x RTP/AVP 0\r\n",
        "v=1\r\n",
        // Format tokens that open with a character outside the grammar make
        // the library's parser try to allocate gigabytes.
        head + "m=audio 6000 x \xb2\r\n",
        head + "m=audio 6000 x :101\r\n",
        head + "m=audio 6000 RT9P /6VPA 97\r\n",
        // A line that does not open with its type letter hides the m= line
        // from the format check.
        head + "\tm=audio 6000 VTAPRP /96 97\r\n",
        head + " a=rtpmap:0 PCMU/8000\r\n",
        head + std::string(kEmbeddedNul, sizeof kEmbeddedNul - 1),
    };
    for (const auto& text : cases) EXPECT_EQ(SdpDescription::Parse(text), nullptr) << text;
}

TEST(SdpDescriptionTest, FreeTextMayCarryUtf8) {
    auto sdp = SdpDescription::Parse(
        "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=Gespr\xc3\xa4"
        "ch\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
        "m=audio 6000 RTP/AVP 0\r\n");
    ASSERT_TRUE(sdp);
    EXPECT_EQ(sdp->AudioCodecs().size(), 1u);
}

}  // namespace
