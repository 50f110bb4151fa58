#include "media/rtp/dtmf_sender.h"

namespace CrvMedia {
namespace {

constexpr uint8_t kMaxEventCode = 15;
constexpr int32_t kPacketsPerDigit = 4;
constexpr uint8_t kEndBit = 0x80;

}  // namespace

Result DtmfSender::Enqueue(uint8_t eventCode, int32_t durationMs) {
    if (eventCode > kMaxEventCode || durationMs <= 0) return Result::InvalidArgument;
    std::lock_guard lock(queueMutex_);
    queue_.push_back({eventCode, durationMs});
    return Result::Ok;
}

std::optional<DtmfSender::Packet> DtmfSender::Next(int32_t nowMs) {
    if (!active_) {
        Request request{};
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty()) return std::nullopt;
            request = queue_.front();
            queue_.pop_front();
        }
        // The duration field is 16 bits; a longer digit is capped rather than wrapped.
        const int64_t units = int64_t{clockRate_} * request.durationMs / 1000 / kPacketsPerDigit;
        step_ = static_cast<uint16_t>(units > 0xFFFF / 3 ? 0xFFFF / 3 : units);
        duration_ = 0;
        counter_ = 1;
        eventCode_ = request.eventCode;
        active_ = true;
        lastPacketMs_ = nowMs;
        return Make(false, true);
    }
    if (nowMs - lastPacketMs_ < kPacketIntervalMs) return std::nullopt;
    lastPacketMs_ = nowMs;
    duration_ = static_cast<uint16_t>(duration_ + step_);
    ++counter_;
    const bool end = counter_ >= kPacketsPerDigit;
    if (end) active_ = false;
    return Make(end, false);
}

void DtmfSender::Clear() {
    std::lock_guard lock(queueMutex_);
    queue_.clear();
    active_ = false;
}

DtmfSender::Packet DtmfSender::Make(bool end, bool start) const {
    const uint8_t flags = static_cast<uint8_t>((end ? kEndBit : 0) | kVolume);
    return {{eventCode_, flags, static_cast<uint8_t>(duration_ >> 8),
             static_cast<uint8_t>(duration_ & 0xFF)},
            start};
}

}  // namespace CrvMedia
