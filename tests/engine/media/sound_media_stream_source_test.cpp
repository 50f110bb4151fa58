#include "media/sound_media_stream_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace CrvMedia {
namespace {

constexpr int32_t kPieceBytes = 16 * 16;  // 16 ms at 8000 Hz

std::vector<int16_t> Ones(int samples) {
    return std::vector<int16_t>(static_cast<size_t>(samples), 1);
}

SoundMediaStreamSource MakeSound(const std::vector<int16_t>& samples, bool loop, uint16_t gap) {
    return SoundMediaStreamSource(reinterpret_cast<const uint8_t*>(samples.data()),
                                  static_cast<uint32_t>(samples.size() * 2), 2, 8000, loop, gap);
}

// Reads one 16 ms piece; answers the Read result and how many samples of it
// were sound.
std::pair<Result, int> ReadPiece(SoundMediaStreamSource& sound) {
    std::vector<int16_t> piece(kPieceBytes / 2, -1);
    int32_t length = kPieceBytes;
    const Result result = sound.Read(reinterpret_cast<uint8_t*>(piece.data()), &length);
    int loud = 0;
    for (const int16_t sample : piece) loud += sample != 0 ? 1 : 0;
    return {result, loud};
}

TEST(SoundMediaStreamSource, AOneShotSecondPlays62PiecesAndAHalfThenEnds) {
    const std::vector<int16_t> second = Ones(8000);
    SoundMediaStreamSource sound = MakeSound(second, false, 0);
    EXPECT_EQ(sound.LengthMs(), 1000U);
    EXPECT_EQ(ReadPiece(sound).first, Result::NotAvailable) << "not started";
    sound.Start();
    for (int i = 0; i < 62; ++i) ASSERT_EQ(ReadPiece(sound), std::make_pair(Result::Ok, 128)) << i;
    EXPECT_EQ(ReadPiece(sound), std::make_pair(Result::Ok, 64)) << "8 ms of sound, 8 ms of silence";
    EXPECT_EQ(sound.GetPlayState(), SoundMediaStreamSource::kIdle);
    EXPECT_EQ(ReadPiece(sound), std::make_pair(Result::NotAvailable, 0))
        << "the next read detaches it";
}

TEST(SoundMediaStreamSource, ALoopPlaysItsGapAndAStopFinishesTheRunOnce) {
    const std::vector<int16_t> tone = Ones(2400);  // 300 ms, then 200 ms of gap
    SoundMediaStreamSource sound = MakeSound(tone, true, 200);
    sound.Start();
    std::vector<int> pattern;
    for (int i = 0; i < 125; ++i) pattern.push_back(ReadPiece(sound).second);  // 2 s
    int loud = 0;
    for (const int piece : pattern) loud += piece;
    EXPECT_EQ(loud, 4 * 2400) << "four runs of 300 ms sound in 2 s";
    EXPECT_EQ(sound.GetPlayState(), SoundMediaStreamSource::kPlaying);

    sound.Stop();
    EXPECT_EQ(sound.GetPlayState(), SoundMediaStreamSource::kFinishing);
    sound.Start();
    int reads = 0;
    while (ReadPiece(sound).first == Result::Ok && reads < 100) {
        ++reads;
    }
    EXPECT_EQ(reads, 19) << "300 ms once (19 pieces, the last part silent), no second run";
}

}  // namespace
}  // namespace CrvMedia
