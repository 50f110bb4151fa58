#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace CrvAudio {

// Hands out local RTP ports: slot i is port base + 2 * i, so every RTP port is
// even and its RTCP port (RTP + 1) is never handed out as an RTP port. The SIP
// call manager makes one with base 8000 and 128 slots (8000 .. 8254).
//
// A slot is handed out only when both its ports can be bound at that moment
// (on every address): one another program holds is skipped, so that a call
// never ends up with half its media on someone else's socket.
//
// Threads: any; every operation takes the manager's own mutex.
class RtpPortManager {
  public:
    // A range that would pass port 65535 (base + 2 * count) gets no slots, so
    // every Allocate answers 0.
    RtpPortManager(uint16_t base, uint16_t count);

    // The port of the lowest free slot whose RTP and RTCP ports can both be
    // bound, now marked in use; 0 when there is none.
    uint16_t Allocate();
    // Frees the slot of port; ports outside the range or between slots are ignored.
    void Release(uint16_t port);

    uint16_t Base() const { return base_; }
    uint16_t SlotCount() const { return static_cast<uint16_t>(inUse_.size()); }

  private:
    std::mutex mutex_;
    uint16_t base_;
    std::vector<uint8_t> inUse_;
};

}  // namespace CrvAudio
