#pragma once

#include <atomic>
#include <cstdint>

// Hands out engine ids. Users, calls and STUN servers of every technology
// draw from the one process-wide counter (NextObjectId), so their ids never
// coincide and are never reused within a run, engine restarts included.
// Thread-safe.
class ObjectIdCounter {
  public:
    explicit ObjectIdCounter(std::int32_t first = 0) : next_(first) {}

    // Answers the counter and advances it; -1 is never answered (it means
    // "none" to the client), the counter skips it to 0.
    std::int32_t take();

  private:
    std::atomic<std::int32_t> next_;
};

// The process-wide counter.
ObjectIdCounter& NextObjectId();
