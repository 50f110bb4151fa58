#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "media/sound_media_stream_source.h"

namespace CrvMedia {

class AudioDeviceDriver;

// The engine's sounds by id (the sound's source id, never reused), played
// on the speaker (selector 0) or ring (selector 1) table of the driver.
//
// Threads: the client thread. Each operation takes the sound-list mutex and
// then, through the driver, the device mutex; never the other way round.
// Owns its sounds; the driver's tables only refer to them, so the list is
// cleared (sounds detached first) before the driver goes.
class SoundList {
  public:
    explicit SoundList(AudioDeviceDriver& driver) : driver_(driver) {}
    ~SoundList();

    // The new sound id, or -1 for null data, size 0, or a sound shorter
    // than a millisecond or with an unusable format.
    std::int32_t Add(const void* data, std::int32_t size, std::int32_t bytesPerSample,
                     std::int32_t sampleRate, bool loop, std::int32_t gapMs);
    // 0 playing; -1 unknown id; -2 bad selector or full table; otherwise the
    // error of opening or starting the streams.
    int Start(std::int32_t id, std::int32_t selector);
    // 0 removed from that table; -2 not in it, unknown or bad selector.
    int Stop(std::int32_t id, std::int32_t selector);
    // 0, or -2 for an unknown id.
    int Remove(std::int32_t id);
    void Clear();
    SoundMediaStreamSource* Find(std::int32_t id);

  private:
    int StopLocked(SoundMediaStreamSource& sound, std::int32_t selector);

    AudioDeviceDriver& driver_;
    std::mutex mutex_;
    std::map<std::int32_t, std::unique_ptr<SoundMediaStreamSource>> sounds_;
};

}  // namespace CrvMedia
