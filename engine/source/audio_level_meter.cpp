#include "audio_level_meter.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "appl_event_queue.h"
#include "appl_events.h"
#include "audio_device_driver.h"

namespace CrvMedia {

AudioLevelMeter::AudioLevelMeter(AudioDeviceDriver& driver, ApplEventHandler& handler)
    : driver_(driver), queue_(std::make_shared<ApplEventQueue>(handler)) {}

AudioLevelMeter::~AudioLevelMeter() {
    stop();
}

void AudioLevelMeter::start() {
    if (thread_.joinable()) return;
    Refresh();
    {
        const std::lock_guard lock(mutex_);
        stopping_ = false;
        streamsStarted_ = false;
    }
    driver_.SetStreamsStartedListener([this] {
        {
            const std::lock_guard lock(mutex_);
            streamsStarted_ = true;
        }
        wake_.notify_all();
    });
    thread_ = std::thread([this] { Run(); });
}

void AudioLevelMeter::stop() {
    driver_.SetStreamsStartedListener(nullptr);
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void AudioLevelMeter::Refresh() {
    AudioMixer& mixer = driver_.Mixer();
    lastInput_.store(mixer.InputVolume());
    lastOutput_.store(mixer.OutputVolume());
    lastBoost_.store(mixer.MicBoost());
}

void AudioLevelMeter::Run() {
    std::unique_lock lock(mutex_);
    const auto period = [this] {
        if (driver_.Mixer().Present()) return std::chrono::milliseconds(kPeriodMs);
        if (!driver_.Running()) return std::chrono::milliseconds(kIdlePeriodMs);
        return std::chrono::milliseconds(
            std::max(driver_.MsUntilLevelReport(), std::int32_t{kLateReportRetryMs}));
    };
    for (;;) {
        wake_.wait_for(lock, period(), [this] { return stopping_ || streamsStarted_; });
        if (stopping_) break;
        streamsStarted_ = false;
        lock.unlock();
        Poll();
        if (!driver_.Running()) driver_.ReleaseWhenIdle();
        lock.lock();
    }
    lock.unlock();
    // A report made as the streams stopped still reaches the client.
    driver_.PostLevelReport();
}

void AudioLevelMeter::Poll() {
    driver_.PostLevelReport();
    AudioMixer& mixer = driver_.Mixer();
    if (!mixer.Present()) return;
    const std::int32_t boost = mixer.MicBoost();
    if (boost != lastBoost_.load()) {
        lastBoost_.store(boost);
        queue_->post(ApplEvents::AudioMicBoostChanged(driver_.InputDevice(), boost));
    }
    const double threshold = threshold_.load();
    const struct {
        double now;
        std::atomic<double>& last;
        std::unique_ptr<ApplEvent> (*report)(std::int32_t device, double volume);
        std::int32_t device;
    } volumes[] = {
        {mixer.InputVolume(), lastInput_, ApplEvents::AudioInputLevelChange, driver_.InputDevice()},
        {mixer.OutputVolume(), lastOutput_, ApplEvents::AudioOutputLevelChange,
         driver_.OutputDevice()},
    };
    for (const auto& volume : volumes) {
        if (std::fabs(volume.now - volume.last.load()) <= threshold) continue;
        volume.last.store(volume.now);
        queue_->post(volume.report(volume.device, volume.now));
    }
}

}  // namespace CrvMedia
