#include "media/rtp/rtp_port_manager.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace CrvAudio {
namespace {

// Whether a UDP socket could bind port on the wildcard address now: that
// fails when any socket holds the port on any local address.
bool Bindable(uint16_t port) {
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound =
        bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return bound;
}

}  // namespace

RtpPortManager::RtpPortManager(uint16_t base, uint16_t count) : base_(base) {
    // The last slot's RTCP port must exist too.
    if (uint32_t{base} + 2u * count <= 65536u) {
        inUse_.assign(count, 0);
    }
}

uint16_t RtpPortManager::Allocate() {
    std::lock_guard lock(mutex_);
    for (std::size_t slot = 0; slot < inUse_.size(); ++slot) {
        const auto port = static_cast<uint16_t>(base_ + 2 * slot);
        if (inUse_[slot] == 0 && Bindable(port) && Bindable(static_cast<uint16_t>(port + 1))) {
            inUse_[slot] = 1;
            return port;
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
