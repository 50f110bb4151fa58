#include "sip_call_factory.h"

#include "engine_log.h"
#include "object_id_counter.h"

std::unique_ptr<SipCall> SipCallFactory::Make(std::int32_t userId, User* owner) {
    const std::uint16_t port = ports_.Allocate();
    if (port == 0) {
        EngineLog::Write("sip: every RTP port is in use\n");
        return nullptr;
    }
    return std::make_unique<SipCall>(NextObjectId().take(), userId, owner, port, ports_, media_);
}
