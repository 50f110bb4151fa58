// The device selection the engine keeps itself, and the classification of a
// device record.

#include "engine_state.h"
#include "export_guard.h"
#include "production_engine_factory.h"
#include "ringova_engine.h"

extern "C" {

int32_t GetAudioDeviceType(const RingovaAudioDeviceInfo* info) noexcept {
    constexpr int32_t kInputOnly = 0;
    constexpr int32_t kOutputOnly = 1;
    constexpr int32_t kBoth = 2;
    constexpr int32_t kNeither = 255;
    if (info == nullptr || !ProcessEngine().initialised()) {
        return kNeither;
    }
    const bool input = info->maxInputChannels > 0;
    const bool output = info->maxOutputChannels > 0;
    if (input && output) {
        return kBoth;
    }
    if (input) {
        return kInputOnly;
    }
    return output ? kOutputOnly : kNeither;
}

int32_t GetCurrentInputDevice(void) noexcept {
    return ProcessEngine().currentInputDevice();
}

int32_t GetCurrentOutputDevice(void) noexcept {
    return ProcessEngine().currentOutputDevice();
}

int32_t GetCurrentRingDevice(void) noexcept {
    return ProcessEngine().currentRingDevice();
}

}  // extern "C"
