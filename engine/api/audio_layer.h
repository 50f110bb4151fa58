#pragma once

#include <cstdint>
#include <memory>

class ApplEventQueue;

// The sound layer as the engine's lifecycle drives it. Client thread.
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
};
