#pragma once

#include <cstdint>
#include <memory>

#include "media/result.h"

class ApplEventQueue;

namespace CrvMedia {
class MediaStreamSource;
}

// The sound layer as the engine's lifecycle and the calls' media drive it.
// Client thread, except Attach and Detach.
class AudioLayer {
  public:
    virtual ~AudioLayer() = default;

    // Ok, or the device's error (see DeviceError).
    virtual Result start(std::int32_t sampleRate) = 0;
    // Ok when the chosen devices open, or the error opening them gives. A
    // layer may open them only when the first source attaches.
    virtual Result openStreams() = 0;
    // -1 when unknown.
    virtual std::int32_t defaultInputDevice() const = 0;
    virtual std::int32_t defaultOutputDevice() const = 0;
    virtual void stopStreams() = 0;
    // Releases the devices and every sound.
    virtual void terminate() = 0;
    // Where the device callback's level reports go; null detaches.
    virtual void setLevelQueue(std::shared_ptr<ApplEventQueue> queue) = 0;

    // The devices the tables record from and play to, as indexes below
    // DeviceCount (-1 while none). Setting one answers Ok, or NotAvailable for an index
    // that is not in the list, and reopens running streams on it, which may
    // take a while: never call it holding a lock that a source's producer
    // or consumer needs. A layer without a device list has none to choose.
    virtual std::int32_t DeviceCount() const { return 0; }
    virtual std::int32_t InputDevice() const { return -1; }
    virtual std::int32_t OutputDevice() const { return -1; }
    virtual Result SetInputDevice(std::int32_t) { return Result::NotAvailable; }
    virtual Result SetOutputDevice(std::int32_t) { return Result::NotAvailable; }

    // The device's source tables, as the calls' media uses them: 0 speaker,
    // 1 ring, 2 microphone. A source is referred to, not owned, and must be
    // detached before it goes. Attach: InvalidArgument no source,
    // NotAvailable full or no such table, or the device's error when the
    // devices would not start; Detach: NotAvailable when the table does not
    // hold it. Any thread; the layer serialises them.
    virtual Result Attach(std::int32_t table, CrvMedia::MediaStreamSource* source) = 0;
    virtual Result Detach(std::int32_t table, std::int32_t sourceId) = 0;
};
