#include "production_engine_factory.h"

#include "engine_state.h"

std::unique_ptr<AudioLayer> ProductionEngineFactory::makeAudioLayer() {
    return nullptr;
}

std::unique_ptr<SipManager> ProductionEngineFactory::makeSipManager(ApplEventHandler&,
                                                                    std::uint16_t) {
    return nullptr;
}

std::unique_ptr<IaxManager> ProductionEngineFactory::makeIaxManager(ApplEventHandler&) {
    return nullptr;
}

std::unique_ptr<ConferenceService> ProductionEngineFactory::makeConferenceManager(SipManager*,
                                                                                  IaxManager*) {
    return nullptr;
}

std::unique_ptr<AudioDriver> ProductionEngineFactory::makeAudioDriver(std::int32_t, std::int32_t,
                                                                      ApplEventHandler&) {
    return nullptr;
}

EngineState& ProcessEngine() {
    static ProductionEngineFactory factory;
    static EngineState engine(factory);
    return engine;
}
