#include "iax_frame.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "iax_dial_string.h"
#include "iax_ies.h"
#include "iax_protocol.h"
#include "iax_trunk_frame.h"
#include "trunk_frame_builder.h"

namespace Iax {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Header(std::uint8_t type, std::uint8_t wireSubclass) {
    return {0x80, 0x05, 0x00, 0x07, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, type, wireSubclass};
}

TEST(IaxFrame, DatagramsAreClassifiedOnlyFromTheBytesTheyHold) {
    struct Case {
        const char* name;
        Bytes datagram;
        ParsedFrame::Kind kind;
        std::size_t payload;
    };
    Bytes full = Header(kIaxControl, kNew);
    Bytes withPayload = full;
    withPayload.insert(withPayload.end(), {0x0b, 0x02, 0x00, 0x02});
    Bytes fullNoSource = full;
    fullNoSource[1] = 0;
    Bytes hugeExponent = Header(kVoice, 0x80 | 32);
    const Case cases[] = {
        {"empty", {}, ParsedFrame::kInvalid, 0},
        {"three bytes", {0x00, 0x05, 0x00}, ParsedFrame::kInvalid, 0},
        {"mini header only", {0x00, 0x05, 0x12, 0x34}, ParsedFrame::kMini, 0},
        {"mini with voice", {0x00, 0x05, 0x12, 0x34, 1, 2, 3}, ParsedFrame::kMini, 3},
        {"meta", {0x00, 0x00, 0x80, 0x01, 0x00}, ParsedFrame::kMeta, 0},
        {"full cut at 11 bytes", Bytes(full.begin(), full.end() - 1), ParsedFrame::kInvalid, 0},
        {"full header", full, ParsedFrame::kFull, 0},
        {"full with element", withPayload, ParsedFrame::kFull, 4},
        {"full from call 0", fullNoSource, ParsedFrame::kInvalid, 0},
        {"subclass beyond 32 bits", hugeExponent, ParsedFrame::kInvalid, 0},
        {"oversized", Bytes(kMaxDatagramBytes + 1, 0x80), ParsedFrame::kInvalid, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedFrame frame = ParseFrame(c.datagram);
        EXPECT_EQ(frame.kind, c.kind);
        EXPECT_EQ(frame.payload.size(), c.payload);
        if (!frame.payload.empty()) {
            EXPECT_EQ(frame.payload.data() + frame.payload.size(),
                      c.datagram.data() + c.datagram.size());
        }
    }
}

TEST(IaxTrunkFrame, EntriesMustFillTheDatagramExactly) {
    using IaxTest::Trunk;
    struct Case {
        const char* name;
        Bytes datagram;
        bool valid;
        std::vector<std::uint16_t> calls;
        std::vector<std::size_t> lengths;
    };
    const Bytes plain = Trunk(false, 5000, {{5, 0, Bytes(160, 1)}, {6, 0, Bytes(33, 2)}});
    const Bytes stamped = Trunk(true, 5000, {{5, 980, Bytes(160, 1)}, {6, 990, Bytes(20, 2)}});
    Bytes reservedBit = Trunk(false, 5000, {{5, 0, Bytes(4, 1)}});
    reservedBit[8] |= 0x80;
    Bytes video = plain;
    video[2] |= 0x80;
    Bytes otherCommand = plain;
    otherCommand[2] = 2;
    Bytes lengthPastEnd = plain;
    lengthPastEnd[8 + 4 + 160 + 3] = 34;
    const Case cases[] = {
        {"two calls", plain, true, {5, 6}, {160, 33}},
        {"two calls with timestamps", stamped, true, {5, 6}, {160, 20}},
        {"header only", Trunk(false, 1, {}), true, {}, {}},
        {"reserved bit ignored", reservedBit, true, {5}, {4}},
        {"empty entry", Trunk(false, 1, {{5, 0, {}}}), true, {5}, {0}},
        {"header cut short", Bytes(plain.begin(), plain.begin() + 7), false, {}, {}},
        {"entry header cut", Bytes(plain.begin(), plain.begin() + 8 + 4 + 160 + 2), false, {}, {}},
        {"stamped entry header cut",
         Bytes(stamped.begin(), stamped.begin() + 8 + 5),
         false,
         {},
         {}},
        {"length past the end", lengthPastEnd, false, {}, {}},
        {"last entry cut", Bytes(plain.begin(), plain.end() - 1), false, {}, {}},
        {"call 0", Trunk(true, 1, {{0, 1, Bytes(4, 1)}}), false, {}, {}},
        {"meta video", video, false, {}, {}},
        {"another meta command", otherCommand, false, {}, {}},
        {"not meta", Bytes{0x00, 0x05, 0x01, 0x00, 0, 0, 0, 1}, false, {}, {}},
        {"oversized", Trunk(false, 1, {{5, 0, Bytes(kMaxDatagramBytes, 1)}}), false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto trunk = ParseTrunkFrame(c.datagram);
        ASSERT_EQ(trunk.has_value(), c.valid);
        if (!trunk) continue;
        std::vector<std::uint16_t> calls;
        std::vector<std::size_t> lengths;
        for (const TrunkEntry& entry : trunk->entries) {
            calls.push_back(entry.sourceCall);
            lengths.push_back(entry.payload.size());
            EXPECT_GE(entry.payload.data(), c.datagram.data());
            EXPECT_LE(entry.payload.data() + entry.payload.size(),
                      c.datagram.data() + c.datagram.size());
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(lengths, c.lengths);
    }
    const auto read = ParseTrunkFrame(stamped);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->timestamp, 5000u);
    EXPECT_TRUE(read->entriesHaveTimestamps);
    EXPECT_EQ(read->entries[1].timestamp, std::optional<std::uint16_t>(990));
    EXPECT_EQ(read->entries[1].payload[0], 2);
    EXPECT_FALSE(ParseTrunkFrame(plain)->entries[0].timestamp);
}

TEST(IaxFrame, FullHeaderFieldsSurviveEncoding) {
    FullFrameHeader header;
    header.sourceCall = 32767;
    header.destinationCall = 1;
    header.timestamp = 0x89abcdef;
    header.outSequence = 255;
    header.inSequence = 7;
    header.type = kVoice;
    header.subclass = 0x400;  // a format above 127 travels compressed
    const Bytes payload = {9, 8, 7};
    Bytes encoded = EncodeFullFrame(header, payload);
    ASSERT_EQ(encoded.size(), kFullHeaderBytes + 3);
    EXPECT_EQ(encoded[11], 0x8a);
    MarkRetransmitted(encoded);
    const ParsedFrame frame = ParseFrame(encoded);
    ASSERT_EQ(frame.kind, ParsedFrame::kFull);
    EXPECT_EQ(frame.full.sourceCall, 32767);
    EXPECT_EQ(frame.full.destinationCall, 1);
    EXPECT_TRUE(frame.full.retransmitted);
    EXPECT_EQ(frame.full.timestamp, 0x89abcdefu);
    EXPECT_EQ(frame.full.outSequence, 255);
    EXPECT_EQ(frame.full.inSequence, 7);
    EXPECT_EQ(frame.full.subclass, 0x400u);
    EXPECT_EQ(Bytes(frame.payload.begin(), frame.payload.end()), payload);

    const Bytes mini = EncodeMiniFrame(12, 0xfffe, payload);
    const ParsedFrame parsedMini = ParseFrame(mini);
    ASSERT_EQ(parsedMini.kind, ParsedFrame::kMini);
    EXPECT_EQ(parsedMini.sourceCall, 12);
    EXPECT_EQ(parsedMini.miniTimestamp, 0xfffe);
}

TEST(IaxFrame, SubclassCompression) {
    struct Case {
        std::uint32_t subclass;
        bool encodes;
        std::uint8_t wire;
    };
    for (const Case c :
         {Case{0, true, 0}, Case{0x7f, true, 0x7f}, Case{0x80, true, 0x87}, Case{0x100, true, 0x88},
          Case{0x80000000, true, 0x9f}, Case{0x81, false, 0}, Case{0x300, false, 0}}) {
        SCOPED_TRACE(c.subclass);
        std::uint8_t wire = 0;
        ASSERT_EQ(CompressSubclass(c.subclass, wire), c.encodes);
        if (!c.encodes) continue;
        EXPECT_EQ(wire, c.wire);
        std::uint32_t back = 0;
        ASSERT_TRUE(UncompressSubclass(wire, back));
        EXPECT_EQ(back, c.subclass);
    }
    EXPECT_TRUE(EncodeFullFrame(FullFrameHeader{.subclass = 0x81}, {}).empty());
}

TEST(IaxIes, ElementsAreReadInsideTheirLengthsAndWrongSizesAreSkipped) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool parses;
        std::uint32_t refresh;  // 0: absent
        std::string user;
    };
    const Case cases[] = {
        {"empty list", {}, true, 0, ""},
        {"refresh and user", {0x13, 2, 0x00, 0x3c, 0x06, 3, 'b', 'o', 'b'}, true, 60, "bob"},
        {"refresh of 3 bytes is skipped", {0x13, 3, 0, 0, 60, 0x06, 1, 'x'}, true, 0, "x"},
        {"length past the end", {0x06, 4, 'b', 'o', 'b'}, false, 0, ""},
        {"lone id byte", {0x06, 1, 'x', 0x13}, false, 0, ""},
        {"unknown element kept apart", {0xee, 2, 1, 2, 0x06, 1, 'y'}, true, 0, "y"},
        {"zero-length string", {0x06, 0}, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ies ies;
        ASSERT_EQ(ies.Parse(c.bytes), c.parses);
        if (!c.parses) continue;
        EXPECT_EQ(ies.Number(kIeRefresh), c.refresh);
        EXPECT_EQ(ies.String(kIeUsername), c.user);
    }
}

TEST(IaxIes, WrittenElementsReadBack) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(4570);
    address.sin_addr.s_addr = htonl(0x7f000001);
    IeWriter writer;
    writer.String(kIeCalledNumber, "100")
        .U16(kIeRefresh, 300)
        .U32(kIeFormat, 0x400)
        .U8(kIeCauseCode, 16)
        .Empty(kIeAutoAnswer)
        .Address(kIeApparentAddress, address)
        .String(kIeCause, std::string(300, 'c'));
    Ies ies;
    ASSERT_TRUE(ies.Parse(writer.Data()));
    EXPECT_EQ(ies.String(kIeCalledNumber), "100");
    EXPECT_EQ(ies.Number(kIeRefresh), 300u);
    EXPECT_EQ(ies.Number(kIeFormat), 0x400u);
    EXPECT_EQ(ies.Number(kIeCauseCode), 16u);
    EXPECT_TRUE(ies.Has(kIeAutoAnswer));
    EXPECT_EQ(ies.String(kIeCause).size(), 255u);
    const auto back = ies.Address(kIeApparentAddress);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sin_port, address.sin_port);
    EXPECT_EQ(back->sin_addr.s_addr, address.sin_addr.s_addr);
}

TEST(IaxDialString, Forms) {
    struct Case {
        const char* text;
        bool parses;
        const char* user = "";
        const char* secret = "";
        const char* host = "";
        std::uint16_t port = 0;
        const char* number = "";
        const char* context = "";
    };
    const Case cases[] = {
        {"pbx.example", true, "", "", "pbx.example", 0, "", ""},
        {"alice:s3@cr@et@127.0.0.1:4570/100@default", true, "alice", "s3@cr@et", "127.0.0.1", 4570,
         "100", "default"},
        {"bob@10.0.0.1/555", true, "bob", "", "10.0.0.1", 0, "555", ""},
        {.text = "host:0", .parses = false},
        {.text = "host:65536", .parses = false},
        {.text = "host:45x", .parses = false},
        {.text = "user@/100", .parses = false},
        {.text = "", .parses = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto dial = ParseDialString(c.text);
        ASSERT_EQ(dial.has_value(), c.parses);
        if (!dial) continue;
        EXPECT_EQ(dial->user, c.user);
        EXPECT_EQ(dial->secret, c.secret);
        EXPECT_EQ(dial->host, c.host);
        EXPECT_EQ(dial->port, c.port);
        EXPECT_EQ(dial->number, c.number);
        EXPECT_EQ(dial->context, c.context);
    }
}

}  // namespace
}  // namespace Iax
