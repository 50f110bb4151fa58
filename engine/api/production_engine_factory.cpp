#include "production_engine_factory.h"

#include <cstdlib>

#include "audio_device_driver.h"
#include "audio_level_meter.h"
#include "conference_manager.h"
#include "engine_log.h"
#include "engine_state.h"
#include "iax_call_manager.h"
#include "sip_call_manager.h"

namespace {

// Any interface unless told otherwise; tests and multi-homed hosts name one,
// for SIP and IAX2 alike.
const char* PinnedAddress() {
    const char* address = std::getenv("RINGOVA_SIP_ADDRESS");
    return address && *address ? address : nullptr;
}

}  // namespace

std::unique_ptr<AudioLayer> ProductionEngineFactory::makeAudioLayer() {
    // The engine log opens with each start, first, so that what the sound
    // layer's device probing and the SIP stack report both reach it.
    EngineLog::Open("logfile.txt", "Ringova");
    auto audio = std::make_unique<CrvMedia::AudioDeviceDriver>();
    audio_ = audio.get();
    return audio;
}

std::unique_ptr<SipManager> ProductionEngineFactory::makeSipManager(ApplEventHandler& handler,
                                                                    std::uint16_t sipPort) {
    SipCallManager::Settings settings;
    settings.requestedPort = sipPort;
    settings.audio = audio_;
    if (const char* address = PinnedAddress()) settings.bindAddress = address;
    return std::make_unique<SipCallManager>(handler, settings);
}

std::unique_ptr<IaxManager> ProductionEngineFactory::makeIaxManager(ApplEventHandler& handler) {
    IaxCallManager::Settings settings;
    settings.audio = audio_;
    if (const char* address = PinnedAddress()) settings.bindAddress = address;
    return std::make_unique<IaxCallManager>(handler, settings);
}

std::unique_ptr<ConferenceService> ProductionEngineFactory::makeConferenceManager(
    SipManager* sip, IaxManager* iax, AudioLayer* audio, std::shared_ptr<ApplEventQueue> levels) {
    return std::make_unique<ConferenceManager>(sip, iax, audio, std::move(levels));
}

std::unique_ptr<AudioDriver> ProductionEngineFactory::makeAudioDriver(std::int32_t, std::int32_t,
                                                                      ApplEventHandler& handler) {
    // The devices are the layer's current ones already.
    return std::make_unique<CrvMedia::AudioLevelMeter>(*audio_, handler);
}

EngineState& ProcessEngine() {
    static ProductionEngineFactory factory;
    static EngineState engine(factory);
    return engine;
}

CrvMedia::AudioDeviceDriver* ProcessAudio() {
    // Every layer of the process engine comes from the production factory.
    return static_cast<CrvMedia::AudioDeviceDriver*>(ProcessEngine().audioLayer());
}

CrvMedia::AudioLevelMeter* ProcessLevelMeter() {
    return static_cast<CrvMedia::AudioLevelMeter*>(ProcessEngine().audioDriver());
}
