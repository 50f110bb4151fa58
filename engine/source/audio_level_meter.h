#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "audio_driver.h"

class ApplEventHandler;

namespace CrvMedia {

class AudioDeviceDriver;

// The volume and boost monitor: a thread that every 20 ms reads the mixer's
// input volume, output volume and microphone boost and queues an event when
// a volume moved by more than the threshold or the boost changed (changes
// made outside the program, say in the desktop's mixer). It reads the mixer
// only when one is present.
//
// The same 20 ms round hands the device callback's level reports to the
// level queue, since the callback itself must not allocate an event. With
// no mixer there is nothing to read every 20 ms: while the streams run a
// round comes just after each of the callback's reports (every 120 ms, so
// one wake-up per report and none is overwritten before it is posted), and
// while they are stopped every 250 ms, so an idle engine costs next to
// nothing; the driver wakes the monitor when its streams start. The idle
// rounds also let the driver unload PortAudio once it has been idle long
// enough.
//
// Threads: start, stop and the threshold on the client thread; the rounds
// on the monitor's own thread. Refers to the driver, which outlives it.
class AudioLevelMeter final : public AudioDriver {
  public:
    static constexpr double kDefaultThreshold = 0.05;
    static constexpr int kPeriodMs = 20;
    // The shortest wait for a report that is late (a stalled callback).
    static constexpr int kLateReportRetryMs = 20;
    static constexpr int kIdlePeriodMs = 250;

    AudioLevelMeter(AudioDeviceDriver& driver, ApplEventHandler& handler);
    ~AudioLevelMeter() override;

    void start() override;
    void stop() override;
    std::shared_ptr<ApplEventQueue> eventQueue() override { return queue_; }

    void SetThreshold(double threshold) { threshold_.store(threshold); }
    double Threshold() const { return threshold_.load(); }
    // Remembers the volume just set here, so that it raises no event.
    void SetLastInputVolume(double volume) { lastInput_.store(volume); }
    // Reads the mixer's current values as the last ones (after a device
    // change).
    void Refresh();
    // One round of the monitor; the thread calls it every 20 ms.
    void Poll();
    bool Running() const { return thread_.joinable(); }

  private:
    void Run();

    AudioDeviceDriver& driver_;
    std::shared_ptr<ApplEventQueue> queue_;
    std::atomic<double> threshold_ = kDefaultThreshold;
    std::atomic<double> lastInput_ = 0.0;
    std::atomic<double> lastOutput_ = 0.0;
    std::atomic<std::int32_t> lastBoost_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    // The driver's streams started during an idle wait.
    bool streamsStarted_ = false;
    std::thread thread_;
};

}  // namespace CrvMedia
