#include "sip_call_factory.h"

#include <algorithm>

#include "engine_log.h"
#include "object_id_counter.h"

namespace {

std::shared_ptr<CrvAudio::RtpPortManager> PoolFrom(std::uint16_t base) {
    const auto slots = std::min<std::uint32_t>(SipCallFactory::kRtpPortCount, (65536u - base) / 2u);
    return std::make_shared<CrvAudio::RtpPortManager>(base, static_cast<std::uint16_t>(slots));
}

}  // namespace

SipCallFactory::SipCallFactory(const SipCall::MediaSettings& media)
    : media_(media), ports_(PoolFrom(kDefaultRtpPortBase)) {}

void SipCallFactory::setRtpPortBase(std::uint16_t base) {
    auto pool = PoolFrom(base == 0 ? kDefaultRtpPortBase : base);
    const std::lock_guard lock(mutex_);
    ports_ = std::move(pool);
}

std::unique_ptr<SipCall> SipCallFactory::Make(std::int32_t userId, User* owner) {
    std::shared_ptr<CrvAudio::RtpPortManager> pool;
    {
        const std::lock_guard lock(mutex_);
        pool = ports_;
    }
    const std::uint16_t port = pool->Allocate();
    if (port == 0) {
        EngineLog::Write("sip: every RTP port from %u is in use\n", pool->Base());
        return nullptr;
    }
    return std::make_unique<SipCall>(NextObjectId().take(), userId, owner, port, std::move(pool),
                                     media_);
}
