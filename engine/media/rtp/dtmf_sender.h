#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "media/result.h"

namespace CrvMedia {

// Turns queued DTMF digits into RFC 2833 telephone-event payloads: one digit
// is four packets 40 ms apart with durations 0, step, 2 step and 3 step, the
// last with the end bit, where step is a quarter of the digit's length in
// clock units. The volume field is always 10.
//
// Threads: Enqueue from any thread (the SIP thread); Next only from the media
// thread that sends the packets; Clear from the owner while that thread is
// stopped.
class DtmfSender {
  public:
    static constexpr int32_t kPacketIntervalMs = 40;
    static constexpr uint8_t kVolume = 10;

    struct Packet {
        std::array<uint8_t, 4> payload;
        // True for the first packet of a digit: the event's start.
        bool start;
    };

    explicit DtmfSender(uint32_t clockRate) : clockRate_(clockRate) {}

    // eventCode 0..15 ("0123456789*#ABCD"), durationMs > 0; InvalidArgument
    // otherwise.
    Result Enqueue(uint8_t eventCode, int32_t durationMs);

    // Called at every send step: the packet due at nowMs, if one is.
    std::optional<Packet> Next(int32_t nowMs);

    // Forgets queued digits and the digit in progress.
    void Clear();

  private:
    struct Request {
        uint8_t eventCode;
        int32_t durationMs;
    };
    Packet Make(bool end, bool start) const;

    const uint32_t clockRate_;
    std::mutex queueMutex_;
    std::deque<Request> queue_;
    // Sender state, media thread only.
    bool active_ = false;
    int32_t counter_ = 0;
    int32_t lastPacketMs_ = 0;
    uint16_t duration_ = 0;
    uint16_t step_ = 0;
    uint8_t eventCode_ = 0;
};

}  // namespace CrvMedia
