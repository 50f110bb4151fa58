#include "media/rtp/rtp_port_manager.h"

namespace CrvAudio {

RtpPortManager::RtpPortManager(uint16_t base, uint16_t count) : base_(base) {
    // The last slot's RTCP port must exist too.
    if (uint32_t{base} + 2u * count <= 65536u) {
        inUse_.assign(count, 0);
    }
}

uint16_t RtpPortManager::Allocate() {
    std::lock_guard lock(mutex_);
    for (std::size_t slot = 0; slot < inUse_.size(); ++slot) {
        if (inUse_[slot] == 0) {
            inUse_[slot] = 1;
            return static_cast<uint16_t>(base_ + 2 * slot);
        }
    }
    return 0;
}

void RtpPortManager::Release(uint16_t port) {
    std::lock_guard lock(mutex_);
    if (port < base_ || (port - base_) % 2 != 0) return;
    const std::size_t slot = (port - base_) / 2u;
    if (slot < inUse_.size()) inUse_[slot] = 0;
}

}  // namespace CrvAudio
