#pragma once

#include <memory>

class ApplEventQueue;

// The sound-device driver as the engine's lifecycle drives it: started last
// at start-up, stopped first at shut-down. Client thread.
class AudioDriver {
  public:
    virtual ~AudioDriver() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual std::shared_ptr<ApplEventQueue> eventQueue() = 0;
};
