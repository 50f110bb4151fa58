#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "paced_device.h"
#include "stub_audio_layer.h"

// A sound device that plays a tone into each call it is given and keeps what
// the calls play back. Every call's media gets a device of its own, so that
// a call taking over from another (a transfer) is heard from its start.
class ToneAudioLayer final : public StubAudioLayer {
  public:
    ToneAudioLayer(double frequency, double amplitude)
        : frequency_(frequency), amplitude_(amplitude) {}

    // The microphone and the speaker tables attach the same source; one
    // device serves both. A source attached again (a call resumed) gets a
    // fresh device.
    Result Attach(std::int32_t, CrvMedia::MediaStreamSource* source) override {
        const std::lock_guard lock(mutex_);
        auto& device = devices_[source->GetId()];
        if (!device || detached_.erase(source->GetId()) != 0) {
            device = std::make_unique<RingovaTest::PacedDevice>(*source, frequency_, amplitude_);
            latest_ = source->GetId();
        }
        return Result::Ok;
    }
    Result Detach(std::int32_t, std::int32_t sourceId) override {
        const std::lock_guard lock(mutex_);
        const auto it = devices_.find(sourceId);
        if (it != devices_.end()) {
            it->second->Stop();
            detached_.insert(sourceId);
        }
        return Result::Ok;
    }

    // What the call attached last played back since it was attached.
    std::vector<std::int16_t> Played() {
        const std::lock_guard lock(mutex_);
        const auto it = devices_.find(latest_);
        return it == devices_.end() ? std::vector<std::int16_t>{} : it->second->Played();
    }

  private:
    const double frequency_;
    const double amplitude_;
    std::mutex mutex_;
    std::map<std::int32_t, std::unique_ptr<RingovaTest::PacedDevice>> devices_;
    std::set<std::int32_t> detached_;
    std::int32_t latest_ = -1;
};
