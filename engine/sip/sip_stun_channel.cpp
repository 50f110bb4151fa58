#include "sip_stun_channel.h"

#include <algorithm>

void SipStunChannel::Attach(std::unique_ptr<StunSocket> socket) {
    const std::lock_guard lock(mutex_);
    socket_ = std::move(socket);
}

bool SipStunChannel::send(const StunEndpoint& to, std::span<const std::uint8_t> datagram) {
    const std::lock_guard lock(mutex_);
    return socket_ && socket_->send(to, datagram);
}

std::optional<std::size_t> SipStunChannel::receive(std::span<std::uint8_t> buffer,
                                                   StunEndpoint& from) {
    const std::lock_guard lock(mutex_);
    if (waiting_.empty()) return std::nullopt;
    const auto& [datagram, sender] = waiting_.front();
    std::copy_n(datagram.begin(), std::min(datagram.size(), buffer.size()), buffer.begin());
    const std::size_t size = datagram.size();
    from = sender;
    waiting_.pop_front();
    return size;
}

StunEndpoint SipStunChannel::localTowards(const StunEndpoint& to) const {
    const std::lock_guard lock(mutex_);
    return socket_ ? socket_->localTowards(to) : StunEndpoint{};
}

void SipStunChannel::Deliver(std::span<const std::uint8_t> datagram, const StunEndpoint& from) {
    const std::lock_guard lock(mutex_);
    if (waiting_.size() == kWaitingLimit) waiting_.pop_front();
    waiting_.emplace_back(std::vector<std::uint8_t>(datagram.begin(), datagram.end()), from);
}
