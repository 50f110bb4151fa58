#pragma once

#include "engine_factory.h"
#include "engine_state.h"

// The parts this build of the engine is made of. Layers not yet part of the
// build come back null, and EngineState skips their steps.
namespace CrvMedia {
class AudioDeviceDriver;
class AudioLevelMeter;
}  // namespace CrvMedia

class ProductionEngineFactory final : public EngineFactory {
  public:
    std::unique_ptr<AudioLayer> makeAudioLayer() override;
    std::unique_ptr<SipManager> makeSipManager(ApplEventHandler& handler,
                                               std::uint16_t sipPort) override;
    std::unique_ptr<IaxManager> makeIaxManager(ApplEventHandler& handler) override;
    std::unique_ptr<ConferenceService> makeConferenceManager(
        SipManager* sip, IaxManager* iax, AudioLayer* audio,
        std::shared_ptr<ApplEventQueue> levels) override;
    std::unique_ptr<AudioDriver> makeAudioDriver(std::int32_t inputDevice,
                                                 std::int32_t outputDevice,
                                                 ApplEventHandler& handler) override;

  private:
    // The layer last made; the driver made after it monitors it.
    CrvMedia::AudioDeviceDriver* audio_ = nullptr;
};

// The engine of this process, made over the production parts.
EngineState& ProcessEngine();
// The process engine's sound devices, null while it has none.
CrvMedia::AudioDeviceDriver* ProcessAudio();
// The process engine's volume monitor, null while it has none.
CrvMedia::AudioLevelMeter* ProcessLevelMeter();
