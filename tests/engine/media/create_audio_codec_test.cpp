#include "media/create_audio_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <vector>

#include "media/payload_table.h"
#include "speech_sample.h"

namespace CrvMedia {
namespace {

TEST(PayloadTableTest, RowsMatchTheWireProperties) {
    struct Row {
        CodecId id;
        uint8_t payloadType;
        const char* name;
        uint32_t clockRate;
        uint16_t packetTime;
        uint8_t dynamic;
    };
    const Row rows[] = {
        {CodecId::Ulaw, 0, "PCMU", 8000, 20, 0},
        {CodecId::Gsm, 3, "GSM", 8000, 20, 0},
        {CodecId::G723, 4, "G723", 8000, 30, 0},
        {CodecId::Dvi4_16k, 6, "DVI4", 16000, 0, 0},
        {CodecId::Alaw, 8, "PCMA", 8000, 20, 0},
        {CodecId::L16Stereo, 10, "L16", 44100, 0, 0},
        {CodecId::G729, 18, "G729", 8000, 10, 0},
        {CodecId::CelB, 25, "CelB", 90000, 0, 0},
        {CodecId::Nv, 28, "nv", 90000, 0, 0},
        {CodecId::H263, 34, "H263", 90000, 0, 0},
        {CodecId::Speex, 110, "speex", 8000, 20, 1},
        {CodecId::SpeexWide, 111, "speex", 16000, 20, 1},
        {CodecId::SpeexUltra, 112, "speex", 32000, 20, 1},
        {CodecId::Ilbc30, 97, "iLBC", 8000, 30, 1},
        {CodecId::Ilbc20, 98, "iLBC", 8000, 20, 1},
        {CodecId::TelephoneEvent, 101, "telephone-event", 8000, 0, 1},
    };
    ASSERT_EQ(PayloadTable.size(), 31u);
    for (const Row& row : rows) {
        const PayloadTableEntry* entry = FindPayloadEntry(row.id);
        ASSERT_NE(entry, nullptr);
        SCOPED_TRACE(row.name);
        EXPECT_EQ(entry->payloadType, row.payloadType);
        EXPECT_STREQ(entry->encodingName, row.name);
        EXPECT_EQ(entry->clockRate, row.clockRate);
        EXPECT_EQ(entry->packetTime, row.packetTime);
        EXPECT_EQ(entry->dynamic, row.dynamic);
    }
    EXPECT_STREQ(FindPayloadEntry(CodecId::G726)->encodingName, "");
    EXPECT_EQ(FindPayloadEntry(CodecId::Count), nullptr);
    EXPECT_EQ(FindPayloadEntry(static_cast<CodecId>(-1)), nullptr);
}

TEST(CreateAudioCodecTest, MakesExactlyTheCodecsTheEngineHas) {
    const std::vector<CodecId> made = {CodecId::Ulaw,       CodecId::Gsm,    CodecId::Alaw,
                                       CodecId::G729,       CodecId::Speex,  CodecId::SpeexWide,
                                       CodecId::SpeexUltra, CodecId::Ilbc30, CodecId::Ilbc20};
    for (int32_t value = -1; value <= 32; ++value) {
        const auto id = static_cast<CodecId>(value);
        auto codec = CreateAudioCodec(id);
        const bool expected = std::find(made.begin(), made.end(), id) != made.end();
        ASSERT_EQ(codec != nullptr, expected) << "codec id " << value;
        if (codec) {
            EXPECT_EQ(codec->Id(), id);
            EXPECT_STREQ(codec->Name(), FindPayloadEntry(id)->encodingName);
        }
    }
}

TEST(CreateAudioCodecTest, SizeConversionsFollowEachCodecsFrame) {
    struct Case {
        CodecId id;
        int32_t frameSamples;
        int32_t bytes;
        int32_t samplesForBytes;
        int32_t samples;
        int32_t bytesForSamples;
        int32_t millisecondsForBytes;
    };
    const Case cases[] = {
        {CodecId::Ulaw, 160, 160, 160, 240, 240, 20},
        {CodecId::Alaw, 160, 81, 81, 81, 81, 10},
        {CodecId::Gsm, 160, 66, 320, 319, 33, 40},
        {CodecId::Gsm, 160, 32, 155, 160, 33, 19},
        {CodecId::G729, 80, 20, 160, 160, 20, 20},
        {CodecId::Speex, 160, 21, 160, 480, 160, 20},
        {CodecId::SpeexUltra, 160, 63, 160, 160, 160, 20},
        {CodecId::Ilbc20, 160, 38, 160, 319, 38, 20},
        {CodecId::Ilbc20, 160, 77, 324, 320, 76, 40},
        {CodecId::Ilbc30, 240, 50, 240, 479, 50, 30},
        {CodecId::Ilbc30, 240, 49, 235, 480, 100, 29},
    };
    for (const Case& c : cases) {
        auto codec = CreateAudioCodec(c.id);
        SCOPED_TRACE(codec->Name());
        EXPECT_EQ(codec->FrameSamples(), c.frameSamples);
        EXPECT_EQ(codec->EncodedBytesToSamples(c.bytes), c.samplesForBytes);
        EXPECT_EQ(codec->SamplesToEncodedBytes(c.samples), c.bytesForSamples);
        EXPECT_EQ(codec->EncodedBytesToMilliseconds(c.bytes), c.millisecondsForBytes);
    }
}

TEST(CreateAudioCodecTest, NullArgumentsAreRefused) {
    for (CodecId id :
         {CodecId::Ulaw, CodecId::Gsm, CodecId::G729, CodecId::Speex, CodecId::Ilbc20}) {
        auto codec = CreateAudioCodec(id);
        int16_t pcm[160] = {};
        uint8_t bytes[64] = {};
        int32_t count = 160;
        int32_t room = 64;
        EXPECT_EQ(codec->Encode(nullptr, pcm, &room, bytes), -1);
        EXPECT_EQ(codec->Encode(&count, pcm, &room, nullptr), -1);
        EXPECT_EQ(codec->Decode(&count, nullptr, &room, pcm), -1);
        EXPECT_EQ(codec->Conceal(&count, nullptr), -1);
        EXPECT_EQ(count, 160);
        EXPECT_EQ(room, 64);
    }
}

// Encodes a recording of speech packet by packet, as a media source does, and
// decodes it again; reports the signal-to-noise ratio.
struct RoundTripCase {
    CodecId id;
    int32_t bytesPerPacket;
    double minimumSnr;
};

class SpeechRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(SpeechRoundTripTest, SpeechSurvivesEncodeAndDecode) {
    std::string why;
    const auto speech = RingovaTest::SpeechAt8kHz(&why);
    if (!speech) GTEST_SKIP() << "no speech sample: " << why;
    const RoundTripCase& param = GetParam();
    auto encoder = CreateAudioCodec(param.id);
    auto decoder = CreateAudioCodec(param.id);
    const int32_t packetSamples = FindPayloadEntry(param.id)->packetTime * 8;
    std::vector<int16_t> decoded;
    constexpr int32_t kGuard = 16;
    for (size_t start = 0; start + packetSamples <= speech->size(); start += packetSamples) {
        std::vector<uint8_t> packet(1024 + kGuard, 0xA5);
        int32_t count = packetSamples;
        int32_t room = 1024;
        ASSERT_EQ(encoder->Encode(&count, speech->data() + start, &room, packet.data()), 0);
        ASSERT_EQ(count, 0);
        const int32_t bytes = 1024 - room;
        ASSERT_EQ(bytes, param.bytesPerPacket);

        std::vector<int16_t> pcm(packetSamples + kGuard, 0x5A5A);
        int32_t length = bytes;
        int32_t pcmRoom = packetSamples;
        ASSERT_EQ(decoder->Decode(&length, packet.data(), &pcmRoom, pcm.data()), 0);
        ASSERT_EQ(length, 0);
        ASSERT_EQ(pcmRoom, 0);
        for (int32_t i = packetSamples; i < packetSamples + kGuard; ++i) ASSERT_EQ(pcm[i], 0x5A5A);
        decoded.insert(decoded.end(), pcm.begin(), pcm.begin() + packetSamples);
    }
    int delay = 0;
    const double snr = RingovaTest::BestAlignedSnr(*speech, decoded, 400, &delay);
    std::cout << encoder->Name() << " (id " << static_cast<int>(param.id) << "): SNR " << snr
              << " dB at a delay of " << delay << " samples\n";
    RecordProperty("snr_db", std::to_string(snr));
    EXPECT_GE(snr, param.minimumSnr);
}

INSTANTIATE_TEST_SUITE_P(Codecs, SpeechRoundTripTest,
                         testing::Values(RoundTripCase{CodecId::Ulaw, 160, 30.0},
                                         RoundTripCase{CodecId::Alaw, 160, 30.0},
                                         RoundTripCase{CodecId::Gsm, 33, 8.0},
                                         RoundTripCase{CodecId::G729, 10, 4.0},
                                         RoundTripCase{CodecId::Speex, 21, 3.0},
                                         RoundTripCase{CodecId::SpeexWide, 39, 3.0},
                                         RoundTripCase{CodecId::SpeexUltra, 63, 3.0},
                                         RoundTripCase{CodecId::Ilbc30, 50, 3.0},
                                         RoundTripCase{CodecId::Ilbc20, 38, 3.0}),
                         [](const testing::TestParamInfo<RoundTripCase>& param) {
                             return "Id" + std::to_string(static_cast<int>(param.param.id));
                         });

}  // namespace
}  // namespace CrvMedia
