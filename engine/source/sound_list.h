#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "media/result.h"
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

    // The new sound id, or none for null data, size 0, or a sound shorter
    // than a millisecond or with an unusable format.
    std::optional<std::int32_t> Add(const void* data, std::int32_t size,
                                    std::int32_t bytesPerSample, std::int32_t sampleRate, bool loop,
                                    std::int32_t gapMs);
    // Ok playing; InvalidArgument unknown id; NotAvailable bad selector or
    // full table; otherwise the failure of opening or starting the streams.
    Result Start(std::int32_t id, std::int32_t selector);
    // Ok removed from that table; NotAvailable not in it, unknown or bad
    // selector.
    Result Stop(std::int32_t id, std::int32_t selector);
    // NotAvailable for an unknown id.
    Result Remove(std::int32_t id);
    void Clear();
    // The sound with that id, or null; valid until it is removed.
    SoundMediaStreamSource* Find(std::int32_t id);

  private:
    SoundMediaStreamSource* FindLocked(std::int32_t id);
    Result StopLocked(SoundMediaStreamSource& sound, std::int32_t selector);

    AudioDeviceDriver& driver_;
    std::mutex mutex_;
    std::map<std::int32_t, std::unique_ptr<SoundMediaStreamSource>> sounds_;
};

}  // namespace CrvMedia
