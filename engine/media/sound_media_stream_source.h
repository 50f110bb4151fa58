#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "media/media_stream_source.h"

namespace CrvMedia {

// A PCM sound (ring tone, ringback, key tone) that the device plays from its
// speaker or ring table, once or looping with a gap of silence. Playback is
// paced by the device alone: every Read moves whole milliseconds and
// advances the play position by them.
//
// Play states: 0 idle or ended, 1 playing, 2 finishing (plays to the end of
// the current run, then ends). Read answers NotAvailable once the sound has ended,
// which makes the device table detach it.
//
// Threads: Start, Stop and the getters on the client thread, under the
// device mutex when the sound is in a table; Read in the device callback.
// Every one takes the sound's own lock, which Read holds for one buffer.
// Owned by the engine's sound list.
class SoundMediaStreamSource final : public MediaStreamSource {
  public:
    enum PlayState : int32_t { kIdle = 0, kPlaying = 1, kFinishing = 2 };

    // data holds size bytes of samples at sampleRate (whole kHz; at least
    // 1000); a looping sound is followed by gapMs of silence. bytesPerSample
    // must be 2.
    SoundMediaStreamSource(const uint8_t* data, uint32_t size, uint8_t bytesPerSample,
                           uint16_t sampleRate, bool loop, uint16_t gapMs);

    // Plays from the start (also when already playing).
    Result Start() override;
    // A playing sound finishes its current run and ends; the loop is off
    // from now on.
    Result Stop() override;
    Result Read(uint8_t* buffer, int32_t* length) override;
    bool IsSound() const override { return true; }

    int32_t GetPlayState() const;
    uint32_t LengthMs() const { return lengthMs_; }
    uint32_t PositionMs() const;
    bool Loops() const;

  private:
    mutable std::mutex mutex_;
    int32_t playState_ = kIdle;
    std::vector<uint8_t> samples_;
    bool loop_;
    uint16_t gapMs_;
    uint32_t bytesPerMs_;
    uint32_t lengthMs_;
    uint32_t positionMs_ = 0;
};

}  // namespace CrvMedia
