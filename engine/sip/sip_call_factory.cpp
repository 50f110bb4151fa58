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

std::shared_ptr<CrvAudio::RtpPortManager> SipCallFactory::Pool() {
    const std::lock_guard lock(mutex_);
    return ports_;
}

std::unique_ptr<SipCall> SipCallFactory::Make(std::int32_t userId, User* owner) {
    const std::uint16_t port = TakePort();
    return port == 0 ? nullptr : MakeOnPort(userId, owner, port);
}

std::unique_ptr<SipCall> SipCallFactory::MakeOnPort(std::int32_t userId, User* owner,
                                                    std::uint16_t port) {
    return std::make_unique<SipCall>(NextObjectId().take(), userId, owner, port, Pool(), media_);
}

std::uint16_t SipCallFactory::TakePort() {
    const auto pool = Pool();
    const std::uint16_t port = pool->Allocate();
    if (port == 0) EngineLog::Write("sip: every RTP port from %u is in use\n", pool->Base());
    return port;
}

void SipCallFactory::ReturnPort(std::uint16_t port) {
    Pool()->Release(port);
}
