#pragma once

#include <cstdint>

#include "call_manager.h"

// What only the IAX manager needs from the engine's lifecycle. Client thread.
class IaxManager : public CallManager {
  public:
    // Binds the IAX2 socket; start-up does this once every manager exists.
    virtual Result bindPort(std::uint16_t port) = 0;
    // Shut-down: hangs up every IAX call and releases every IAX user.
    virtual void releaseAll() = 0;
};
