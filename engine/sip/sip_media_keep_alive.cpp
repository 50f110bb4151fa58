#include "sip_media_keep_alive.h"

void SipMediaKeepAlive::Poll() {
    const auto now = Clock::now();
    if (now < next_) return;
    next_ = now + period_;
    for (const std::int32_t id : calls_.ids()) {
        calls_.with(id, [](SipCall& call) {
            call.KeepMediaAlive();
            return Result::Ok;
        });
    }
}
