#pragma once

#include <cstdint>
#include <memory>

#include "audio_layer.h"

// A sound device with nothing behind it, for tests that only care what the
// calls attach: everything but Attach and Detach succeeds doing nothing.
class StubAudioLayer : public AudioLayer {
  public:
    Result start(std::int32_t) override { return Result::Ok; }
    Result openStreams() override { return Result::Ok; }
    std::int32_t defaultInputDevice() const override { return -1; }
    std::int32_t defaultOutputDevice() const override { return -1; }
    void stopStreams() override {}
    void terminate() override {}
    void setLevelQueue(std::shared_ptr<ApplEventQueue>) override {}
};
