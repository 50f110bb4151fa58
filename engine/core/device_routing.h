#pragma once

#include <cstdint>

class AudioLayer;

namespace CrvMedia {
class MediaStreamSource;
}

// Where a call's media source sits in the device tables: played through
// the speaker table while it receives, fed from the microphone table while
// it sends. Every technology's call media routes through one of these, so
// a call's sound follows the same rules whatever carries it.
//
// Threads: the owning call's, under its lock. Detaches on destruction,
// before the source goes.
class DeviceRouting {
  public:
    // audio may be null: the media then runs on the network only.
    DeviceRouting(AudioLayer* audio, CrvMedia::MediaStreamSource& source)
        : audio_(audio), source_(source) {}
    ~DeviceRouting() { Route(false, false); }
    DeviceRouting(const DeviceRouting&) = delete;
    DeviceRouting& operator=(const DeviceRouting&) = delete;

    void Route(bool speaker, bool microphone);

  private:
    void RouteTable(std::int32_t table, bool& routed, bool wanted);

    AudioLayer* audio_;
    CrvMedia::MediaStreamSource& source_;
    bool toSpeaker_ = false;
    bool fromMicrophone_ = false;
};
