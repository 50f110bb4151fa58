#include "sound.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <vector>

#include "audio_system.h"
#include "tone_analysis.h"

namespace {

std::vector<float> FullScale(const TSound& sound) {
    std::vector<float> out;
    for (const int16_t s : sound.Samples()) out.push_back(static_cast<float>(s) / 32768.0F);
    return out;
}

struct ToneCase {
    const char* name;
    TSound sound;
    size_t samples;
    std::vector<double> present;  // Hz, each well above the floor
    std::vector<double> absent;
};

// Each sound holds exactly its frequencies, at a level that is heard and never clips.
TEST(Sound, GeneratedTonesHoldTheirFrequencies) {
    std::vector<ToneCase> cases;
    cases.push_back({"ring", TSound::Tone(0, 1.2, 8000), 9600, {440, 480}, {220, 880}});
    cases.push_back({"ringback", TSound::Tone(1, 1.0, 8000), 8000, {220, 240}, {440, 480}});
    cases.push_back({"beep", TSound::Tone(2, 1.0, 8000), 8000, {440}, {220, 480}});
    cases.push_back({"key 5", TSound::KeyTone(5, 0.3, 8000), 2400, {770, 1336}, {697, 1209}});
    cases.push_back({"key 0", TSound::KeyTone(0, 0.3, 8000), 2400, {941, 1336}, {697, 1209}});
    cases.push_back({"key *", TSound::KeyTone(10, 0.3, 8000), 2400, {941, 1209}, {1336, 1477}});
    cases.push_back({"key #", TSound::KeyTone(11, 0.3, 8000), 2400, {941, 1477}, {1209, 1633}});
    cases.push_back({"key D", TSound::KeyTone(15, 0.3, 8000), 2400, {941, 1633}, {697, 1477}});
    for (const ToneCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.sound.Samples().size(), c.samples);
        const std::vector<float> samples = FullScale(c.sound);
        for (const double f : c.present)
            EXPECT_GT(RingovaTest::ToneAmplitude(samples, 8000, f), 0.15) << f;
        for (const double f : c.absent)
            EXPECT_LT(RingovaTest::ToneAmplitude(samples, 8000, f), 0.02) << f;
        EXPECT_EQ(c.sound.EngineId(), -1) << "not registered yet";
    }
    // Both sines at 0.4 each: peaks stay below full scale.
    const TSound beep = TSound::Tone(2, 1.0, 8000);
    const auto& samples = beep.Samples();
    EXPECT_LE(*std::max_element(samples.begin(), samples.end()), 26214);
    EXPECT_GE(*std::max_element(samples.begin(), samples.end()), 26000);
}

// One line rings and one hears ringback at a time; stopping names the line it means.
TEST(Sound, RingAndRingbackMoveBetweenLines) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);  // for the repeat timers
    TAudioSystem audio(nullptr);
    audio.StartRing(1);
    audio.StartRing(2);
    EXPECT_EQ(audio.RingingLine(), 2);
    audio.StopRing(1);
    EXPECT_EQ(audio.RingingLine(), 2) << "stopping another line's ring left it alone";
    audio.StopRing(-1);
    EXPECT_EQ(audio.RingingLine(), -1);
    audio.StartRingback(3);
    audio.StopRing(-1);
    EXPECT_EQ(audio.RingbackLine(), 3) << "the ring and the ringback are separate";
    audio.StopRingback(3);
    EXPECT_EQ(audio.RingbackLine(), -1);
}

}  // namespace
