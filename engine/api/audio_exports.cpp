// Sound devices, volumes, mute and signal-processing switches, and sounds:
// each reaches the process engine's AudioDeviceDriver, its mixer and its
// level meter.

#include <cmath>
#include <optional>
#include <utility>

#include "audio_device_driver.h"
#include "audio_level_meter.h"
#include "engine_state.h"
#include "export_guard.h"
#include "production_engine_factory.h"
#include "ringova_engine.h"

namespace {

constexpr int32_t kUnknown255 = 255;
constexpr double kNoLevel = -1.0;

// The driver of a started engine, or null.
CrvMedia::AudioDeviceDriver* Audio() {
    return ProcessEngine().initialised() ? ProcessAudio() : nullptr;
}

template <typename Answer, typename Body>
Answer WithAudio(Answer stopped, Body&& body) {
    return Guarded<Answer>(stopped, [&]() -> Answer {
        CrvMedia::AudioDeviceDriver* audio = Audio();
        return audio != nullptr ? CValue(body(*audio)) : stopped;
    });
}

template <typename Body>
int32_t WithAudio(Result stopped, Body&& body) {
    return WithAudio<int32_t>(CValue(stopped), std::forward<Body>(body));
}

}  // namespace

extern "C" {

int32_t GetNumberOfAudioDevices(void) noexcept {
    return WithAudio<int32_t>(kUnknown255, [](auto& audio) { return audio.DeviceCount(); });
}

int32_t GetDefaultInputDevice(void) noexcept {
    return WithAudio<int32_t>(kUnknown255, [](auto& audio) { return audio.defaultInputDevice(); });
}

int32_t GetDefaultOutputDevice(void) noexcept {
    return WithAudio<int32_t>(kUnknown255, [](auto& audio) { return audio.defaultOutputDevice(); });
}

const RingovaAudioDeviceInfo* GetAudioDeviceInfo(int32_t index) noexcept {
    return WithAudio<const RingovaAudioDeviceInfo*>(
        nullptr, [&](auto& audio) { return audio.DeviceInfo(index); });
}

// The engine remembers the selection it reports; the driver reopens its
// streams on the new device.
int32_t SetCurrentInputDevice(int32_t index) noexcept {
    return WithAudio(Result::NotAvailable, [&](auto& audio) {
        const Result answer = audio.SetInputDevice(index);
        if (answer == Result::Ok) {
            ProcessEngine().setCurrentInputDevice(index);
            if (CrvMedia::AudioLevelMeter* meter = ProcessLevelMeter()) meter->Refresh();
        }
        return answer;
    });
}

int32_t SetCurrentOutputDevice(int32_t index) noexcept {
    return WithAudio(Result::NotAvailable, [&](auto& audio) {
        const Result answer = audio.SetOutputDevice(index);
        if (answer == Result::Ok) {
            ProcessEngine().setCurrentOutputDevice(index);
            if (CrvMedia::AudioLevelMeter* meter = ProcessLevelMeter()) meter->Refresh();
        }
        return answer;
    });
}

int32_t SetCurrentRingDevice(int32_t index) noexcept {
    return WithAudio(Result::NotAvailable, [&](auto& audio) {
        const Result answer = audio.SetRingDevice(index);
        if (answer == Result::Ok) ProcessEngine().setCurrentRingDevice(index);
        return answer;
    });
}

int32_t SetAudioInputLevel(double volume) noexcept {
    return WithAudio(Result::NotAvailable, [&](auto& audio) {
        const Result answer = audio.Mixer().SetInputVolume(volume);
        if (answer == Result::Ok) {
            if (CrvMedia::AudioLevelMeter* meter = ProcessLevelMeter()) {
                meter->SetLastInputVolume(volume);
            }
        }
        return answer;
    });
}

// Answers -2 even after setting, as callers of the output setter have
// always been told.
int32_t SetAudioOutputLevel(double volume) noexcept {
    return WithAudio(Result::NotAvailable, [&](auto& audio) {
        audio.Mixer().SetOutputVolume(volume);
        return Result::NotAvailable;
    });
}

double GetAudioInputLevel(void) noexcept {
    return WithAudio<double>(kNoLevel, [](auto& audio) { return audio.Mixer().InputVolume(); });
}

double GetAudioOutputLevel(void) noexcept {
    return WithAudio<double>(kNoLevel, [](auto& audio) { return audio.Mixer().OutputVolume(); });
}

int32_t SetAudioDeltaLevel(double threshold) noexcept {
    return WithAudio(Result::NotAvailable, [&](auto&) {
        CrvMedia::AudioLevelMeter* meter = ProcessLevelMeter();
        if (meter == nullptr) return Result::NotAvailable;
        // A change in decibels: negative or endless thresholds mean nothing.
        if (!std::isfinite(threshold) || threshold < 0.0) return Result::InvalidArgument;
        meter->SetThreshold(threshold);
        return Result::Ok;
    });
}

double GetAudioDeltaLevel(void) noexcept {
    return WithAudio<double>(kNoLevel, [](auto&) {
        CrvMedia::AudioLevelMeter* meter = ProcessLevelMeter();
        return meter != nullptr ? meter->Threshold() : kNoLevel;
    });
}

int32_t SetMicBoost(int32_t on) noexcept {
    return WithAudio(Result::NotAvailable,
                     [&](auto& audio) { return audio.Mixer().SetMicBoost(on != 0); });
}

int32_t GetMicBoost(void) noexcept {
    return WithAudio<int32_t>(-1, [](auto& audio) { return audio.Mixer().MicBoost(); });
}

int32_t CVL_MuteInput(int32_t, int32_t on) noexcept {
    return WithAudio(Result::NotAvailable, [&](auto& audio) {
        audio.MuteInput(on != 0);
        return Result::Ok;
    });
}

int32_t CVL_MuteOutput(int32_t, int32_t on) noexcept {
    return WithAudio(Result::NotAvailable, [&](auto& audio) {
        audio.MuteOutput(on != 0);
        return Result::Ok;
    });
}

int32_t UseEchoCancellation(int32_t on) noexcept {
    return WithAudio(Result::NotAvailable, [&](auto& audio) {
        audio.SetEchoCancellation(on != 0);
        return Result::Ok;
    });
}

int32_t UseAudioCompensator(int32_t on) noexcept {
    return WithAudio(Result::NotAvailable, [&](auto& audio) {
        audio.SetAudioCompensator(on != 0);
        return Result::Ok;
    });
}

int32_t AddSound(const void* data, int32_t size, int32_t bytesPerSample, int32_t sampleRate,
                 int32_t loop, int32_t gapMs) noexcept {
    return WithAudio(Result::InvalidArgument, [&](auto& audio) {
        const std::optional<int32_t> id =
            audio.Sounds().Add(data, size, bytesPerSample, sampleRate, (loop & 0xFF) != 0, gapMs);
        return id ? *id : CValue(Result::InvalidArgument);
    });
}

int32_t StartSound(int32_t id, int32_t selector) noexcept {
    return WithAudio(Result::NotAvailable,
                     [&](auto& audio) { return audio.Sounds().Start(id, selector); });
}

int32_t StopSound(int32_t id, int32_t selector) noexcept {
    return WithAudio(Result::NotAvailable,
                     [&](auto& audio) { return audio.Sounds().Stop(id, selector); });
}

int32_t RemoveSound(int32_t id) noexcept {
    return WithAudio(Result::NotAvailable, [&](auto& audio) { return audio.Sounds().Remove(id); });
}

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
