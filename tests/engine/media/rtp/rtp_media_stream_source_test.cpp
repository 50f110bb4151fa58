#include "media/rtp/rtp_media_stream_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "loopback_settings.h"
#include "media/create_audio_codec.h"
#include "media/file_media_stream_source.h"
#include "paced_device.h"
#include "udp_peer.h"
#include "udp_relay.h"

using CrvMedia::CodecId;
using CrvMedia::MediaStreamSource;
using CrvMedia::RtpMediaStreamSource;
using namespace RingovaTest;
using namespace std::chrono_literals;

namespace {

// Every test case runs in its own process in parallel with others, so each
// takes its own ports: the base of each block below is used by one test only.
constexpr uint16_t kTonePorts = 31000;  // + 8 per codec
constexpr uint16_t kWirePorts = 31100;  // + 8 per codec
constexpr uint16_t kDtmfPorts = 31200;
constexpr uint16_t kFloodPorts = 31220;
constexpr uint16_t kRelayPorts = 31240;
constexpr uint16_t kConcealPorts = 31260;
constexpr uint16_t kDirectionPorts = 31280;
constexpr uint16_t kOpenPorts = 31300;
constexpr uint16_t kRecordPorts = 31320;

struct CodecCase {
    const char* name;
    CodecId codec;
    uint8_t payloadType;
    std::size_t payloadBytes;
    uint32_t timestampStep;
    int32_t packetMs;
    // How far the decoded tone's level may be from the sent one.
    double levelToleranceDb;
};

const CodecCase kCodecs[] = {
    {"Ulaw", CodecId::Ulaw, 0, 160, 160, 20, 0.5},
    {"Alaw", CodecId::Alaw, 8, 160, 160, 20, 0.5},
    {"Gsm", CodecId::Gsm, 3, 33, 160, 20, 2.0},
    {"G729", CodecId::G729, 18, 10, 80, 10, 3.0},
    {"Speex", CodecId::Speex, 110, 21, 160, 20, 3.0},
    {"SpeexWide", CodecId::SpeexWide, 111, 39, 320, 20, 3.0},
    {"SpeexUltra", CodecId::SpeexUltra, 112, 63, 640, 20, 3.0},
};

struct OpenSource {
    explicit OpenSource(const RtpMediaStreamSource::Settings& settings) : source(settings) {
        EXPECT_EQ(source.Open(), Result::Ok);
        EXPECT_EQ(source.Start(), Result::Ok);
    }
    RtpMediaStreamSource source;
};

// G.711 of a tone, as a far end would send it.
std::vector<uint8_t> UlawTone(int32_t packet, double frequency) {
    static const auto encoder = CrvMedia::CreateAudioCodec(CodecId::Ulaw);
    int16_t pcm[160];
    for (int i = 0; i < 160; ++i) {
        pcm[i] = static_cast<int16_t>(
            8000 * std::sin(2 * std::numbers::pi * frequency * (packet * 160 + i) / 8000.0));
    }
    std::vector<uint8_t> out(160);
    int32_t count = 160, room = 160;
    encoder->Encode(&count, pcm, &room, out.data());
    return out;
}

void ExpectTone(const std::vector<int16_t>& played, double frequency, double amplitude,
                double toleranceDb) {
    // Skip the start-up (priming, first frames of the codec).
    constexpr std::size_t kSkip = 2400, kBlock = 4000;
    ASSERT_GE(played.size(), kSkip + kBlock);
    EXPECT_NEAR(DominantFrequency(played, kSkip, kBlock), frequency, 10);
    const double levelDb =
        20 * std::log10(Rms(played, kSkip, kBlock) / (amplitude / std::sqrt(2.0)));
    EXPECT_NEAR(levelDb, 0.0, toleranceDb);
    // Nearly all the power sits in the tone: no clicks, gaps or garbage.
    const double tone = TonePower(played, kSkip, kBlock, frequency);
    const double total = std::pow(Rms(played, kSkip, kBlock), 2);
    EXPECT_GT(tone / total, 0.8);
}

class RtpCodecs : public ::testing::TestWithParam<std::size_t> {};

}  // namespace

TEST_P(RtpCodecs, TwoSourcesCarryAToneBothWays) {
    const CodecCase& c = kCodecs[GetParam()];
    const auto base = static_cast<uint16_t>(kTonePorts + 8 * GetParam());
    OpenSource a(Loopback(c.codec, c.payloadType, base, base + 2));
    OpenSource b(Loopback(c.codec, c.payloadType, base + 2, base));
    PacedDevice deviceA(a.source, 1000, 8000);
    PacedDevice deviceB(b.source, 600, 8000);
    std::this_thread::sleep_for(1500ms);
    deviceA.Stop();
    deviceB.Stop();
    {
        SCOPED_TRACE("A to B");
        ExpectTone(deviceB.Played(), 1000, 8000, c.levelToleranceDb);
    }
    {
        SCOPED_TRACE("B to A");
        ExpectTone(deviceA.Played(), 600, 8000, c.levelToleranceDb);
    }
}

TEST_P(RtpCodecs, SendsOneFramePerPacketTimeWithExactTimestampSteps) {
    const CodecCase& c = kCodecs[GetParam()];
    const auto base = static_cast<uint16_t>(kWirePorts + 8 * GetParam());
    UdpPeer peer(base + 2);
    OpenSource a(Loopback(c.codec, c.payloadType, base, base + 2));
    PacedDevice device(a.source, 1000, 8000);

    std::vector<RtpFields> packets;
    std::vector<int64_t> arrivals;
    while (packets.size() < 60) {
        auto datagram = peer.Receive(1000);
        ASSERT_TRUE(datagram) << "no packet";
        auto rtp = ParseRtp(*datagram);
        ASSERT_TRUE(rtp);
        packets.push_back(*rtp);
        arrivals.push_back(SteadyMs());
    }
    // The timestamp follows the sampling clock: a tick at which the device
    // had not yet delivered a whole frame sends nothing and the next packet
    // is a whole number of steps later. A device in step skips (almost) none.
    std::size_t exactSteps = 0;
    for (std::size_t i = 1; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(packets[i].payloadType, c.payloadType);
        EXPECT_FALSE(packets[i].marker);
        EXPECT_EQ(packets[i].payload.size(), c.payloadBytes);
        EXPECT_EQ(static_cast<uint16_t>(packets[i].sequence - packets[i - 1].sequence), 1);
        const uint32_t step = packets[i].timestamp - packets[i - 1].timestamp;
        EXPECT_EQ(step % c.timestampStep, 0u);
        exactSteps += step == c.timestampStep ? 1 : 0;
    }
    EXPECT_GE(exactSteps, packets.size() - 4);
    // The cadence: on average one packet per packet time (the last 50 packets,
    // once the device has filled the send ring).
    const double interval = static_cast<double>(arrivals.back() - arrivals[9]) / 50.0;
    EXPECT_NEAR(interval, c.packetMs, c.packetMs * 0.15);
}

INSTANTIATE_TEST_SUITE_P(EveryCodec, RtpCodecs,
                         ::testing::Range<std::size_t>(0, std::size(kCodecs)),
                         [](const auto& param) { return std::string(kCodecs[param.param].name); });

TEST(RtpMediaStreamSource, SendsADigitAsFourTelephoneEvents) {
    UdpPeer peer(kDtmfPorts + 2);
    OpenSource a(Loopback(CodecId::Ulaw, 0, kDtmfPorts, kDtmfPorts + 2));
    ASSERT_EQ(a.source.SendDtmf(16, 100), Result::InvalidArgument);
    ASSERT_EQ(a.source.SendDtmf(5, 100), Result::Ok);
    std::vector<std::pair<RtpFields, int64_t>> events;
    while (events.size() < 4) {
        auto datagram = peer.Receive(1000);
        ASSERT_TRUE(datagram) << "no event";
        auto rtp = ParseRtp(*datagram);
        ASSERT_TRUE(rtp);
        ASSERT_EQ(rtp->payloadType, 101) << "no audio was written, so only events leave";
        events.emplace_back(*rtp, SteadyMs());
    }
    const uint16_t durations[] = {0, 200, 400, 600};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const RtpFields& e = events[i].first;
        ASSERT_EQ(e.payload.size(), 4u);
        EXPECT_EQ(e.payload[0], 5);
        EXPECT_EQ(e.payload[1], i == 3 ? 0x8A : 0x0A);
        EXPECT_EQ(e.payload[2] << 8 | e.payload[3], durations[i]);
        EXPECT_EQ(e.marker, i == 0);
        EXPECT_EQ(e.timestamp, events[0].first.timestamp);
        if (i > 0) {
            EXPECT_GE(events[i].second - events[i - 1].second, 30);
        }
    }
    EXPECT_FALSE(peer.Receive(200)) << "one digit is four packets";
}

TEST(RtpMediaStreamSource, EveryTelephoneEventPacketIsOneDtmfEvent) {
    std::mutex mutex;
    std::vector<uint8_t> digits;
    UdpPeer peer(kDtmfPorts + 12);
    auto settings = Loopback(CodecId::Ulaw, 0, kDtmfPorts + 10, kDtmfPorts + 12);
    // The number nearly every peer uses, and this side's own for sending.
    settings.receiveEventPayloadType = 101;
    settings.dtmfReceived = [&](uint8_t eventCode) {
        const std::lock_guard lock(mutex);
        digits.push_back(eventCode);
    };
    const auto received = [&] {
        const std::lock_guard lock(mutex);
        return digits;
    };
    OpenSource a(settings);

    const std::vector<uint8_t> digit = {7, 0x0A, 0x03, 0x20};
    for (uint16_t i = 0; i < 3; ++i) peer.SendTo(kDtmfPorts + 10, MakeRtp(101, i, 1000, digit));
    // An event at a number the peer did not announce, and an empty event.
    peer.SendTo(kDtmfPorts + 10, MakeRtp(96, 3, 1000, digit));
    peer.SendTo(kDtmfPorts + 10, MakeRtp(101, 4, 1000, {}));
    for (int i = 0; i < 100 && received().size() < 3; ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(100ms);
    a.source.Stop();
    EXPECT_EQ(received(), std::vector<uint8_t>(3, 7));
}

TEST(RtpMediaStreamSource, ConcealsAtTheFrameCadenceWhenPacketsStop) {
    UdpPeer peer(kConcealPorts + 2);
    OpenSource a(Loopback(CodecId::Ulaw, 0, kConcealPorts, kConcealPorts + 2));
    PacedDevice device(a.source, 1000, 8000);
    for (int32_t i = 0; i < 10; ++i) {
        peer.SendTo(kConcealPorts, MakeRtp(0, static_cast<uint16_t>(i),
                                           static_cast<uint32_t>(160 * i), UlawTone(i, 500)));
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(1000ms);
    device.Stop();
    const std::vector<int16_t> played = device.Played();
    // A second without packets is still a second of audio (concealment that
    // fades), with no reads coming back short.
    EXPECT_GE(played.size(), 8000u);
    EXPECT_EQ(device.ShortReads(), 0);
    EXPECT_NEAR(DominantFrequency(played, 0, 800), 500, 10);
}

TEST(RtpMediaStreamSource, SurvivesAFloodOfMalformedAndForeignPacketsAndStillPlays) {
    UdpPeer peer(kFloodPorts + 2);
    OpenSource a(Loopback(CodecId::Ulaw, 0, kFloodPorts, kFloodPorts + 2));
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 4000; ++i) {
        std::vector<uint8_t> d(static_cast<std::size_t>(byte(random) + (i % 3 == 0 ? 0 : 12)));
        for (auto& b : d) b = static_cast<uint8_t>(byte(random));
        switch (i % 6) {
            case 0:  // anything at all
                break;
            case 1:  // an unknown payload type
                d = MakeRtp(static_cast<uint8_t>(40 + i % 50), static_cast<uint16_t>(i), 0, d);
                break;
            case 2:  // a CSRC count or padding that runs past the end
                d = MakeRtp(0, static_cast<uint16_t>(i), 0, {1, 2});
                d[0] = static_cast<uint8_t>(i % 2 ? 0x8F : 0xA0);
                break;
            case 3:  // an empty voice payload
                d = MakeRtp(0, static_cast<uint16_t>(i), static_cast<uint32_t>(i * 160), {});
                break;
            case 4:  // an empty or oversized voice payload at random timestamps
                d = MakeRtp(0, static_cast<uint16_t>(i), static_cast<uint32_t>(byte(random) << 16),
                            std::vector<uint8_t>(static_cast<std::size_t>(i % 2 ? 1400 : 1)));
                break;
            default:  // a truncated header
                d.resize(static_cast<std::size_t>(i % 12));
                break;
        }
        peer.SendTo(kFloodPorts, d);
    }
    std::this_thread::sleep_for(300ms);

    PacedDevice device(a.source, 1000, 8000);
    for (int32_t i = 0; i < 75; ++i) {
        peer.SendTo(kFloodPorts,
                    MakeRtp(0, static_cast<uint16_t>(5000 + i),
                            static_cast<uint32_t>(8000000 + 160 * i), UlawTone(i, 700), 0x1234));
        std::this_thread::sleep_for(20ms);
    }
    device.Stop();
    const std::vector<int16_t> played = device.Played();
    ASSERT_GE(played.size(), 4000u);
    EXPECT_NEAR(DominantFrequency(played, played.size() - 4000, 3200), 700, 10);
}

TEST(RtpMediaStreamSource, PlaysContinuouslyOverALossyJitteryPath) {
    // A sends through the relay, B answers directly.
    const uint16_t a = kRelayPorts, b = kRelayPorts + 2, relay = kRelayPorts + 4;
    UdpRelay path(relay, b, {0.05, 0.03, 40}, 2024);
    OpenSource sourceA(Loopback(CodecId::Ulaw, 0, a, relay));
    OpenSource sourceB(Loopback(CodecId::Ulaw, 0, b, a));
    PacedDevice deviceA(sourceA.source, 600, 8000);
    PacedDevice deviceB(sourceB.source, 1000, 8000);
    int32_t lowest = 1000, highest = 0;
    for (int i = 0; i < 150; ++i) {
        std::this_thread::sleep_for(20ms);
        const int32_t delay = sourceB.source.JitterDelay();
        lowest = std::min(lowest, delay);
        highest = std::max(highest, delay);
    }
    deviceA.Stop();
    deviceB.Stop();
    EXPECT_GT(path.Dropped(), 0);
    EXPECT_GE(lowest, 60);
    EXPECT_LE(highest, 120);
    const std::vector<int16_t> played = deviceB.Played();
    // Three seconds of 10 ms reads, primed after the first few: the gaps were
    // concealed, never left as holes.
    ASSERT_GE(played.size(), 20000u);
    EXPECT_LE(deviceB.ShortReads(), 3);
    EXPECT_NEAR(DominantFrequency(played, played.size() - 8000, 8000), 600, 10);
    // Concealment keeps the tone's character: most of the power stays in it.
    const double tone = TonePower(played, played.size() - 8000, 8000, 600);
    EXPECT_GT(tone / std::pow(Rms(played, played.size() - 8000, 8000), 2), 0.5);
}

TEST(RtpMediaStreamSource, ADirectionChangeTurnsTheSameStreamOneWayAndBack) {
    UdpPeer peer(kDirectionPorts + 2);
    OpenSource a(Loopback(CodecId::Ulaw, 0, kDirectionPorts, kDirectionPorts + 2));
    PacedDevice device(a.source, 1000, 8000);
    const auto before = peer.Receive(1000);
    ASSERT_TRUE(before) << "sending while both ways";

    a.source.SetMediaDirection(MediaStreamSource::kProducer);
    EXPECT_TRUE(a.source.IsStarted());
    int16_t pcm[80] = {};
    EXPECT_EQ(a.source.Write(reinterpret_cast<uint8_t*>(pcm), sizeof pcm), Result::NotAvailable);
    std::optional<std::vector<uint8_t>> last = before;
    while (auto more = peer.Receive(100)) last = more;
    EXPECT_FALSE(peer.Receive(300)) << "receive only sends no voice";
    // Receiving still works on the same socket: the peer's tone plays.
    for (int32_t i = 0; i < 40; ++i) {
        peer.SendTo(kDirectionPorts, MakeRtp(0, static_cast<uint16_t>(i),
                                             static_cast<uint32_t>(160 * i), UlawTone(i, 500)));
        std::this_thread::sleep_for(20ms);
    }
    const std::vector<int16_t> played = device.Played();
    ASSERT_GE(played.size(), 2400u);
    EXPECT_NEAR(DominantFrequency(played, played.size() - 2400, 1600), 500, 10);

    a.source.SetMediaDirection(MediaStreamSource::kBoth);
    const auto after = peer.Receive(1000);
    ASSERT_TRUE(after) << "sending again";
    // One RTP stream throughout: a peer sees no new source, and the
    // timestamps kept following the clock while nothing was sent.
    const auto lastFields = ParseRtp(*last);
    const auto afterFields = ParseRtp(*after);
    ASSERT_TRUE(lastFields && afterFields);
    EXPECT_EQ(afterFields->ssrc, lastFields->ssrc);
    EXPECT_EQ(static_cast<uint16_t>(afterFields->sequence - lastFields->sequence), 1);
    EXPECT_GE(afterFields->timestamp - lastFields->timestamp, 160u * 40);
}

TEST(RtpMediaStreamSource, RefusesWhatItCannotDo) {
    // A codec that is never packetised, and one the engine has no coder for.
    for (CodecId codec : {CodecId::Dvi4_8k, CodecId::G723}) {
        RtpMediaStreamSource source(Loopback(codec, 4, kOpenPorts, kOpenPorts + 2));
        EXPECT_EQ(source.Open(), Result::NotAvailable);
        EXPECT_EQ(source.Start(), Result::NotAvailable);
    }
    RtpMediaStreamSource first(Loopback(CodecId::Ulaw, 0, kOpenPorts, kOpenPorts + 2));
    ASSERT_EQ(first.Open(), Result::Ok);
    RtpMediaStreamSource second(Loopback(CodecId::Ulaw, 0, kOpenPorts, kOpenPorts + 2));
    EXPECT_EQ(second.Open(), Result::NotAvailable) << "port in use";
    auto badAddress = Loopback(CodecId::Ulaw, 0, kOpenPorts + 4, kOpenPorts + 2);
    badAddress.localAddress = "not an address";
    EXPECT_EQ(RtpMediaStreamSource(badAddress).Open(), Result::NotAvailable);

    uint8_t buffer[160] = {};
    int32_t length = sizeof buffer;
    EXPECT_EQ(first.Read(buffer, &length), Result::NotAvailable) << "not started";
    EXPECT_EQ(first.Write(buffer, sizeof buffer), Result::NotAvailable);
    EXPECT_EQ(first.Read(nullptr, &length), Result::InvalidArgument);
    ASSERT_EQ(first.Start(), Result::Ok);
    EXPECT_EQ(first.Read(buffer, &length), Result::Ok);
    EXPECT_EQ(length, 0) << "nothing received yet: silence";
    EXPECT_EQ(first.Write(buffer, sizeof buffer), Result::Ok);
}

TEST(RtpMediaStreamSource, RecordsTwentyMillisecondsOfTheReceivedAudioEveryTwentyMilliseconds) {
    const std::string file = std::string(RINGOVA_BINARY_DIR) + "/rtp_recording_test.wav";
    CrvMedia::FileMediaStreamSource recorder(file);
    ASSERT_EQ(recorder.Open(), Result::Ok);
    ASSERT_EQ(recorder.Start(), Result::Ok);
    // A 10 ms codec: the file still grows in real time.
    OpenSource a(Loopback(CodecId::G729, 18, kRecordPorts, kRecordPorts + 2));
    OpenSource b(Loopback(CodecId::G729, 18, kRecordPorts + 2, kRecordPorts));
    PacedDevice deviceA(a.source, 1000, 8000);
    PacedDevice deviceB(b.source, 600, 8000);
    std::this_thread::sleep_for(300ms);
    b.source.StartRecording(&recorder, 1);
    EXPECT_TRUE(b.source.Recording());
    std::this_thread::sleep_for(1000ms);
    b.source.StopRecording();
    EXPECT_FALSE(b.source.Recording());
    const uint32_t samples = recorder.SamplesWritten();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(recorder.SamplesWritten(), samples) << "nothing pushed after stopping";
    ASSERT_EQ(recorder.Close(), Result::Ok);

    // 160 samples per 20 ms step, give or take a step of scheduling.
    EXPECT_NEAR(samples, 8000, 320);
    FILE* wav = fopen(file.c_str(), "rb");
    ASSERT_NE(wav, nullptr);
    std::vector<int16_t> pcm(samples);
    fseek(wav, 44, SEEK_SET);
    ASSERT_EQ(fread(pcm.data(), 2, samples, wav), samples);
    fclose(wav);
    // What A sent, as B received it.
    EXPECT_NEAR(DominantFrequency(pcm, samples - 4000, 4000), 1000, 10);
}
