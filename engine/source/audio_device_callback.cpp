// The device callbacks: what the sound library's threads run for every
// buffer. Nothing here allocates, logs or waits on a lock.

#include <portaudio.h>

#include <algorithm>
#include <mutex>

#include "audio_device_driver.h"
#include "media/media_clock.h"

namespace CrvMedia {
namespace {

std::uint32_t NowMs() {
    return static_cast<std::uint32_t>(MediaClockMs());
}

void WriteChannels(const std::int16_t* mono, std::int16_t* out, int channels,
                   std::uint32_t frames) {
    if (channels == 1) {
        std::copy_n(mono, frames, out);
        return;
    }
    for (std::uint32_t i = 0; i < frames; ++i) {
        out[2 * i] = mono[i];
        out[2 * i + 1] = mono[i];
    }
}

}  // namespace

int AudioDeviceDriver::DuplexCallback(const void* input, void* output, unsigned long frames,
                                      const PaStreamCallbackTimeInfo*, unsigned long, void* self) {
    auto& driver = *static_cast<AudioDeviceDriver*>(self);
    const auto* in = static_cast<const std::int16_t*>(input);
    auto* out = static_cast<std::int16_t*>(output);
    const auto count = static_cast<std::uint32_t>(frames);
    const bool more =
        driver.rateConverter_ != nullptr
            ? driver.ProcessConverted(in, out, count, NowMs())
            : driver.Process(in, driver.inChannels_, out, driver.outChannels_, count, NowMs());
    return more ? paContinue : paComplete;
}

bool AudioDeviceDriver::ProcessConverted(const std::int16_t* input, std::int16_t* output,
                                         std::uint32_t frames, std::uint32_t nowMs) {
    if (frames > kMaxFrames) {
        if (output != nullptr)
            std::fill_n(output, frames * static_cast<std::uint32_t>(outChannels_), 0);
        return true;
    }
    DeviceRateConverter& converter = *rateConverter_;
    std::uint32_t mixFrames = 0;
    std::int16_t* convertedIn = nullptr;
    std::int16_t* convertedOut = nullptr;
    if (input != nullptr) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            deviceIn_[i] = input[i * static_cast<std::uint32_t>(inChannels_)];
        }
        mixFrames = converter.MixFrames(DeviceRateConverter::kCapture, frames);
        convertedIn = convertedIn_.data();
        converter.Capture(deviceIn_.data(), frames, convertedIn, mixFrames);
    }
    if (output != nullptr) {
        mixFrames = converter.MixFrames(DeviceRateConverter::kPlayback, frames);
        convertedOut = convertedOut_.data();
    }
    const bool more = Process(convertedIn, 1, convertedOut, 1, mixFrames, nowMs);
    if (output != nullptr) {
        converter.Play(convertedOut, mixFrames, deviceOut_.data(), frames);
        WriteChannels(deviceOut_.data(), output, outChannels_, frames);
    }
    return more;
}

int AudioDeviceDriver::RingCallback(const void*, void* output, unsigned long frames,
                                    const PaStreamCallbackTimeInfo*, unsigned long, void* self) {
    auto& driver = *static_cast<AudioDeviceDriver*>(self);
    const bool more = driver.ProcessRing(static_cast<std::int16_t*>(output), driver.ringChannels_,
                                         static_cast<std::uint32_t>(frames));
    return more ? paContinue : paComplete;
}

bool AudioDeviceDriver::Process(const std::int16_t* input, int inChannels, std::int16_t* output,
                                int outChannels, std::uint32_t frames, std::uint32_t nowMs) {
    const std::unique_lock lock(tables_->Mutex(), std::try_to_lock);
    if (!lock.owns_lock() || frames > kMaxFrames) {
        // An attach or a device change holds the tables: one buffer of silence.
        if (output != nullptr)
            std::fill_n(output, frames * static_cast<std::uint32_t>(outChannels), 0);
        return true;
    }
    if (output != nullptr) {
        std::fill_n(mix_.data(), frames, std::int16_t{0});
        if (!outputMuted_.load(std::memory_order_relaxed)) {
            (*tables_)[DeviceSourceTables::kSpeaker].MixInto(mix_.data(),
                                                             static_cast<int32_t>(frames));
            if (ring_ == output_) {
                (*tables_)[DeviceSourceTables::kRing].MixInto(mix_.data(),
                                                              static_cast<int32_t>(frames));
            }
        }
        outputLevel_.Measure(mix_.data(), frames);
        WriteChannels(mix_.data(), output, outChannels, frames);
    }
    if (input != nullptr && !inputMuted_.load(std::memory_order_relaxed)) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            capture_[i] = input[i * static_cast<std::uint32_t>(inChannels)];
        }
        echo_.ProcessCapture(capture_.data(), frames);
        inputLevel_.Measure(capture_.data(), frames);
        std::size_t delivered = frames;
        if (compensatorOn_.load(std::memory_order_relaxed)) {
            delivered =
                micCompensator_.CompensateCapture(capture_.data(), frames, capture_.size(), nowMs);
        }
        (*tables_)[DeviceSourceTables::kMicrophone].WriteToAll(capture_.data(),
                                                               static_cast<int32_t>(delivered));
    }
    if (output != nullptr) echo_.AppendPlayed(mix_.data(), frames);
    if (nowMs - lastReportMs_ >= kLevelPeriodMs) {
        lastReportMs_ = nowMs;
        ReportLevels(inputLevel_.LevelDb(), outputLevel_.LevelDb());
    }
    if (tables_->AllEmpty()) {
        running_.store(false);
        inputLevel_.Reset();
        outputLevel_.Reset();
        ReportLevels(AudioLevelAccumulator::kSilenceDb, AudioLevelAccumulator::kSilenceDb);
        return false;
    }
    return true;
}

bool AudioDeviceDriver::ProcessRing(std::int16_t* output, int channels, std::uint32_t frames) {
    const std::unique_lock lock(tables_->Mutex(), std::try_to_lock);
    if (!lock.owns_lock() || frames > kMaxFrames) {
        std::fill_n(output, frames * static_cast<std::uint32_t>(channels), 0);
        return true;
    }
    MediaSourceTable& ring = (*tables_)[DeviceSourceTables::kRing];
    if (ringConverter_ != nullptr) {
        const std::uint32_t mixFrames =
            ringConverter_->MixFrames(DeviceRateConverter::kPlayback, frames);
        std::fill_n(convertedRing_.data(), mixFrames, std::int16_t{0});
        ring.MixInto(convertedRing_.data(), static_cast<int32_t>(mixFrames));
        ringConverter_->Play(convertedRing_.data(), mixFrames, deviceRing_.data(), frames);
        WriteChannels(deviceRing_.data(), output, channels, frames);
    } else {
        std::fill_n(ringMix_.data(), frames, std::int16_t{0});
        ring.MixInto(ringMix_.data(), static_cast<int32_t>(frames));
        WriteChannels(ringMix_.data(), output, channels, frames);
    }
    if (ring.Count() == 0) {
        ringRunning_.store(false);
        return false;
    }
    return true;
}

}  // namespace CrvMedia
