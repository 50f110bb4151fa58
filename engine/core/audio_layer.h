#pragma once

#include <cstdint>
#include <memory>

class ApplEventQueue;

namespace CrvMedia {
class MediaStreamSource;
}

// The sound layer as the engine's lifecycle and the calls' media drive it.
// Client thread, except Attach and Detach.
class AudioLayer {
  public:
    virtual ~AudioLayer() = default;

    virtual int start(std::int32_t sampleRate) = 0;
    virtual int openStreams() = 0;
    // -1 when unknown.
    virtual std::int32_t defaultInputDevice() const = 0;
    virtual std::int32_t defaultOutputDevice() const = 0;
    virtual void stopStreams() = 0;
    // Releases the devices and every sound.
    virtual void terminate() = 0;
    // Where the device callback's level reports go; null detaches.
    virtual void setLevelQueue(std::shared_ptr<ApplEventQueue> queue) = 0;

    // The devices the tables record from and play to, as indexes below
    // DeviceCount (-1 while none). Setting one answers 0, or -2 for an index
    // that is not in the list, and reopens running streams on it, which may
    // take a while: never call it holding a lock that a source's producer
    // or consumer needs. A layer without a device list has none to choose.
    virtual std::int32_t DeviceCount() const { return 0; }
    virtual std::int32_t InputDevice() const { return -1; }
    virtual std::int32_t OutputDevice() const { return -1; }
    virtual int SetInputDevice(std::int32_t) { return -2; }
    virtual int SetOutputDevice(std::int32_t) { return -2; }

    // The device's source tables, as the calls' media uses them: 0 speaker,
    // 1 ring, 2 microphone. A source is referred to, not owned, and must be
    // detached before it goes. Attach: 0, -1 no source, -2 full, no such
    // table, or the devices would not start; Detach: 0, or -2 when the table
    // does not hold it. Any thread; the layer serialises them.
    virtual int Attach(std::int32_t table, CrvMedia::MediaStreamSource* source) = 0;
    virtual int Detach(std::int32_t table, std::int32_t sourceId) = 0;
};
