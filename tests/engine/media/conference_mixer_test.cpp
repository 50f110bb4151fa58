// The conference's mixing rule on synthetic participants: the exact samples
// each one hears, with muting, full scale and wide-band sources.

#include "media/conference_mixer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/audio_device_conference_peer.h"
#include "media/conference_peer.h"
#include "media/media_stream_source.h"

namespace {

using CrvMedia::ConferenceMixer;
using CrvMedia::ConferencePeer;

constexpr int32_t kFrame = 80;
constexpr uint16_t kRate = 8000;

// A participant that says one value all the time and keeps what it heard.
class Talker final : public CrvMedia::MediaStreamSource {
  public:
    explicit Talker(int16_t value, uint16_t rate = kRate)
        : MediaStreamSource(rate, kBoth), value_(value) {
        Start();
    }

    Result Pull(uint8_t* buffer, int32_t* length) override {
        ++pulls;
        if (!IsStarted()) return Result::NotAvailable;
        for (int32_t i = 0; i < *length / 2; ++i) std::memcpy(buffer + 2 * i, &value_, 2);
        return Result::Ok;
    }
    Result Push(const uint8_t* buffer, int32_t length) override {
        heard.assign(length / 2, 0);
        std::memcpy(heard.data(), buffer, heard.size() * 2);
        return Result::Ok;
    }

    int pulls = 0;
    std::vector<int16_t> heard;

  private:
    int16_t value_;
};

// Talkers with the given values, each in a peer of its own.
struct Room {
    explicit Room(const std::vector<int16_t>& values) {
        for (const int16_t value : values) {
            talkers.push_back(std::make_unique<Talker>(value));
            peers.push_back(std::make_unique<ConferencePeer>(talkers.back().get(),
                                                             static_cast<int32_t>(peers.size())));
            order.push_back(peers.back().get());
        }
    }
    void Step() { ConferenceMixer::Step(order, kFrame, kRate); }
    // The sample each talker heard, checking the whole frame holds it.
    std::vector<int> Heard() const {
        std::vector<int> heard;
        for (const auto& talker : talkers) {
            if (talker->heard.size() != static_cast<size_t>(kFrame)) {
                heard.push_back(-99999);
                continue;
            }
            for (const int16_t sample : talker->heard) EXPECT_EQ(sample, talker->heard[0]);
            heard.push_back(talker->heard[0]);
        }
        return heard;
    }

    std::vector<std::unique_ptr<Talker>> talkers;
    std::vector<std::unique_ptr<ConferencePeer>> peers;
    std::vector<ConferencePeer*> order;
};

TEST(ConferenceMixer, EachHearsTheOthersNeverItself) {
    const struct {
        const char* name;
        std::vector<int16_t> said;
        std::vector<int> heard;
    } cases[] = {
        {"two hear each other unchanged", {1000, -700}, {-700, 1000}},
        {"one alone hears silence", {1234}, {0}},
        {"two talkers and a silent one", {1000, 1000, 0}, {1000, 1000, 1000}},
        // (1000² + 3000²) / 4000 = 2500 for the silent one.
        {"power weighted", {1000, 3000, 0}, {3000, 1000, 2500}},
        {"opposite signs cancel for the third", {1000, -1000, 0}, {-1000, 1000, 0}},
        // -(1² + 2²) / 3 = -1.67 for the silent one: truncated toward zero.
        {"truncating division", {-1, -2, 0}, {-2, -1, -1}},
        {"all silent", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"sixteen at full scale do not overflow", std::vector<int16_t>(16, 32767),
         std::vector<int>(16, 32767)},
        {"sixteen at the negative limit", std::vector<int16_t>(16, -32768),
         std::vector<int>(16, -32768)},
        // The others: 32767 and fourteen times -32768.
        {"mixed limits stay within the loudest",
         {32767, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768,
          -32768, -32768, -32768, -32768, -32768},
         {-32768, -28399, -28399, -28399, -28399, -28399, -28399, -28399, -28399, -28399, -28399,
          -28399, -28399, -28399, -28399, -28399}},
    };
    for (const auto& c : cases) {
        Room room(c.said);
        room.Step();
        EXPECT_EQ(room.Heard(), c.heard) << c.name;
    }
}

TEST(ConferenceMixer, MutingStopsBothDirectionsForThatPeerOnly) {
    Room room({1000, 3000, 0});
    room.peers[1]->SetMuted(true);
    room.Step();
    EXPECT_EQ(room.talkers[1]->pulls, 0) << "a muted peer is not listened to";
    EXPECT_TRUE(room.talkers[1]->heard.empty()) << "a muted peer is not spoken to";
    EXPECT_EQ(room.Heard()[0], 0) << "the silent one is all the first can hear";
    EXPECT_EQ(room.Heard()[2], 1000);

    room.peers[1]->SetMuted(false);
    room.Step();
    EXPECT_EQ(room.Heard(), (std::vector<int>{3000, 1000, 2500}));
}

TEST(ConferenceMixer, AStoppedOrMissingSourceIsSilent) {
    Room room({1000, 3000, 500});
    room.talkers[1]->Stop();
    room.peers[2]->SetSource(nullptr);
    room.Step();
    EXPECT_EQ(room.Heard()[0], 0);
    EXPECT_EQ(room.talkers[1]->heard, std::vector<int16_t>(kFrame, 1000));
}

// A wide-band call's source runs at twice the conference rate: it gives and
// takes twice the samples for the same 10 ms.
TEST(ConferenceMixer, AWideBandSourceIsMatchedToTheConferenceRate) {
    Talker narrow(1000);
    Talker wide(-2000, 16000);
    ConferencePeer narrowPeer(&narrow, 1);
    ConferencePeer widePeer(&wide, 2);
    std::vector<ConferencePeer*> peers{&narrowPeer, &widePeer};
    ConferenceMixer::Step(peers, kFrame, kRate);
    EXPECT_EQ(narrow.heard, std::vector<int16_t>(kFrame, -2000));
    EXPECT_EQ(wide.heard, std::vector<int16_t>(2 * kFrame, 1000));
}

TEST(ConferenceMixer, TheLocalPeerMeasuresWhatItSaysAndHears) {
    Talker local(0);
    Talker call(16384);
    CrvMedia::AudioDeviceConferencePeer localPeer(&local);
    ConferencePeer callPeer(&call, 1);
    std::vector<ConferencePeer*> peers{&localPeer, &callPeer};
    for (int step = 0; step < 50; ++step) ConferenceMixer::Step(peers, kFrame, kRate);
    EXPECT_EQ(localPeer.InputLevel().LevelDb(), CrvMedia::AudioLevelAccumulator::kSilenceDb);
    EXPECT_NEAR(localPeer.OutputLevel().LevelDb(), -6.0, 0.1) << "half scale heard";
}

}  // namespace
