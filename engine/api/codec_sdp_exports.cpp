// The global codec lists and the settings of SIP's SDP offers.

#include <string>

#include "engine_state.h"
#include "export_guard.h"
#include "production_engine_factory.h"
#include "ringova_engine.h"

namespace {

int32_t setSdpText(SipManager::SdpText which, const char* text) {
    return GuardedExport(Result::NotAvailable, [&] {
        EngineState& engine = ProcessEngine();
        if (!engine.initialised() || text == nullptr) {
            return Result::NotAvailable;
        }
        if (SipManager* sip = engine.sipManager()) {
            sip->setSdpText(which, text);
        }
        return Result::Ok;
    });
}

int32_t setSdpAddress(SipManager::SdpAddress which, uint32_t address) {
    return GuardedExport(Result::NotAvailable, [&] {
        EngineState& engine = ProcessEngine();
        if (!engine.initialised()) {
            return Result::NotAvailable;
        }
        if (SipManager* sip = engine.sipManager()) {
            sip->setSdpAddress(which, address);
        }
        return Result::Ok;
    });
}

}  // namespace

extern "C" {

void AddCodec(int32_t codec) noexcept {
    Guarded([&] { ProcessEngine().addCodec(codec); });
}

int32_t ClearCodecList(void) noexcept {
    return GuardedExport(Result::NotAvailable, [] { return ProcessEngine().clearCodecList(); });
}

int32_t SetRTPAudioPort(int32_t port) noexcept {
    return GuardedExport(Result::NotAvailable, [&] {
        EngineState& engine = ProcessEngine();
        if (!engine.initialised()) {
            return Result::NotAvailable;
        }
        if (port < 0 || port > 65535) {
            return Result::InvalidArgument;
        }
        if (SipManager* sip = engine.sipManager()) {
            sip->setRtpAudioPort(port);
        }
        return Result::Ok;
    });
}

int32_t SetRTPSessionName(const char* text) noexcept {
    return setSdpText(SipManager::SdpText::SessionName, text);
}

int32_t SetRTPUsername(const char* text) noexcept {
    return setSdpText(SipManager::SdpText::Username, text);
}

int32_t SetRTPUrl(const char* text) noexcept {
    return setSdpText(SipManager::SdpText::Url, text);
}

int32_t SetRTPEmail(const char* text) noexcept {
    return setSdpText(SipManager::SdpText::Email, text);
}

int32_t SetRTPOriginAddress(uint32_t address) noexcept {
    return setSdpAddress(SipManager::SdpAddress::Origin, address);
}

int32_t SetRTPConnectionAddress(uint32_t address) noexcept {
    return setSdpAddress(SipManager::SdpAddress::Connection, address);
}

int32_t GetSipPort(void) noexcept {
    return Guarded<int32_t>(0, [] {
        const SipManager* sip = ProcessEngine().sipManager();
        return sip != nullptr ? sip->sipPort() : 0;
    });
}

}  // extern "C"
