#pragma once

#include <cstdint>
#include <memory>

#include "audio_driver.h"
#include "audio_layer.h"
#include "conference_service.h"
#include "iax_manager.h"
#include "sip_manager.h"

class ApplEventHandler;
class ApplEventQueue;

// Makes the parts EngineState starts, one per start-up step. A part that is
// not built into this engine comes back null and its step is skipped; the
// exports it serves then answer as for an id no manager holds.
class EngineFactory {
  public:
    virtual ~EngineFactory() = default;

    virtual std::unique_ptr<AudioLayer> makeAudioLayer() = 0;
    virtual std::unique_ptr<SipManager> makeSipManager(ApplEventHandler& handler,
                                                       std::uint16_t sipPort) = 0;
    virtual std::unique_ptr<IaxManager> makeIaxManager(ApplEventHandler& handler) = 0;
    // audio may be null; levels is the engine's queue for audio levels.
    virtual std::unique_ptr<ConferenceService> makeConferenceManager(
        SipManager* sip, IaxManager* iax, AudioLayer* audio,
        std::shared_ptr<ApplEventQueue> levels) = 0;
    virtual std::unique_ptr<AudioDriver> makeAudioDriver(std::int32_t inputDevice,
                                                         std::int32_t outputDevice,
                                                         ApplEventHandler& handler) = 0;
};
