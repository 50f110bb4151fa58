#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio_compensator.h"
#include "audio_layer.h"
#include "audio_level_accumulator.h"
#include "audio_mixer.h"
#include "device_rate_converter.h"
#include "echo_cancellation_stage.h"
#include "media/device_source_tables.h"
#include "media/result.h"
#include "null_sound_device.h"
#include "ringova_engine.h"
#include "sound_list.h"

typedef void PaStream;
struct PaStreamCallbackTimeInfo;

class ApplEventQueue;

namespace CrvMedia {

// The sound devices through PortAudio's default host API: the input, output
// and ring device, the streams, the three source tables the device callback
// mixes and feeds, the level meters, the echo canceller and the microphone
// compensator, and the mixer bound to the chosen devices.
//
// Streams: 16-bit, 128 frames per buffer, opened in the first configuration
// that the host accepts (full duplex mono/mono, stereo/stereo, mono/stereo,
// then separate stereo streams), plus an output-only ring stream when the
// ring device is not the output device. A source faster than the device
// raises the device rate when the host accepts that rate; otherwise the
// source is resampled to the current rate. A device that refuses the rate
// asked for is opened at its own rate, and the callback converts between
// the two (DeviceRateConverter): the tables and their sources never see
// the device's rate.
//
// openStreams only finds out whether the chosen devices would open, and
// answers as opening them would: the first attach opens them. Opening a
// sound server's streams takes tens of milliseconds (JACK registers ports),
// which the engine's start-up need not wait for, and an engine that stays
// idle would close them again anyway (below).
//
// PortAudio is loaded while it may be needed: from start until the streams
// have been idle for kIdleReleaseMs (ReleaseWhenIdle, which the level
// meter's idle rounds call), and again from the next attach. An idle engine
// thus keeps no sound-server client (JACK's, say) waking it every period.
// The device list is the one read at start; each load finds its devices
// again by name.
//
// The last device of the list is the null device (NullSoundDevice), the
// default when PortAudio has none; chosen for either direction it serves
// both, on its own clock. With NullSoundDevice::Only() it is the only one
// and PortAudio is not started at all.
//
// The callback never allocates, logs or waits: it only tries the device
// mutex and plays silence for that buffer when an attach or device change
// holds it. Level reports leave the callback through atomics and are posted
// by PostLevelReport (the level meter's thread).
//
// Threads: everything but PostLevelReport and the callbacks on the client
// thread. Members that change tables or streams take the device mutex.
class AudioDeviceDriver final : public AudioLayer {
  public:
    static constexpr int32_t kNotInitialised = -10000;
    static constexpr uint32_t kFramesPerBuffer = 128;
    // The largest device buffer the callback processes; larger ones play
    // silence.
    static constexpr uint32_t kMaxFrames = 4096;
    static constexpr uint32_t kLevelPeriodMs = 120;
    // How late a report may come after kLevelPeriodMs: it waits for the end
    // of a device buffer (16 ms at 128 frames and 8 kHz).
    static constexpr int32_t kLevelReportLatenessMs = 20;
    static constexpr int32_t kIdleReleaseMs = 5000;

    AudioDeviceDriver();
    ~AudioDeviceDriver() override;

    // AudioLayer.
    Result start(std::int32_t sampleRate) override;
    Result openStreams() override;
    std::int32_t defaultInputDevice() const override;
    std::int32_t defaultOutputDevice() const override;
    void stopStreams() override;
    void terminate() override;
    void setLevelQueue(std::shared_ptr<ApplEventQueue> queue) override;

    bool Initialised() const { return initialised_; }
    // Devices of the default host API; kNotInitialised before start.
    std::int32_t DeviceCount() const override;
    // Null for an index out of range. Valid until terminate.
    const RingovaAudioDeviceInfo* DeviceInfo(std::int32_t index) const;
    // NotAvailable for an index not below the device count. Reopens (and
    // restarts) the streams on the new device; the device in use again
    // changes nothing.
    Result SetInputDevice(std::int32_t index) override;
    Result SetOutputDevice(std::int32_t index) override;
    Result SetRingDevice(std::int32_t index);
    std::int32_t InputDevice() const override { return input_; }
    std::int32_t OutputDevice() const override { return output_; }
    std::int32_t RingDevice() const { return ring_; }

    // Table 0 speaker, 1 ring, 2 microphone. InvalidArgument no source,
    // NotAvailable full or no such table, or the device's error of opening
    // or starting the streams.
    Result Attach(std::int32_t table, MediaStreamSource* source) override;
    // NotAvailable when the table holds no such source. Stops the streams once
    // every table is empty.
    Result Detach(std::int32_t table, std::int32_t sourceId) override;
    bool InTable(std::int32_t table, std::int32_t sourceId);

    void MuteInput(bool muted) { inputMuted_.store(muted); }
    void MuteOutput(bool muted) { outputMuted_.store(muted); }
    void SetEchoCancellation(bool on);
    bool EchoCancellation() const { return echoOn_.load(); }
    void SetAudioCompensator(bool on);

    // The rate the tables mix at, and the rate the streams run (or, not
    // open yet, will run) at; they differ when the device refused the first.
    std::uint32_t DeviceRate();
    std::uint32_t StreamRate() const { return streamRate_; }
    bool StreamsOpen() const {
        return duplex_ != nullptr || output_stream_ != nullptr || null_.IsOpen();
    }
    bool Running() const { return running_.load(); }
    // The channel counts of the configuration that opened (0 when closed).
    int InputChannels() const { return inChannels_; }
    int OutputChannels() const { return outChannels_; }

    AudioMixer& Mixer() { return mixer_; }
    SoundList& Sounds() { return sounds_; }

    // The level meter's thread: posts the pending level report, if any, to
    // the level queue as a CallAudioLevels event with call id -1.
    void PostLevelReport();
    // Any thread: milliseconds until the callback's next level report has
    // surely been made (kLevelPeriodMs after the last one, plus a device
    // buffer's lateness); 0 when that time has passed.
    std::int32_t MsUntilLevelReport() const;
    // Any thread: unloads PortAudio (closing the streams) once no source
    // has been attached for kIdleReleaseMs, unless the null device is in
    // use. Whether PortAudio is loaded.
    bool ReleaseWhenIdle();
    bool PortAudioLoaded();
    // Called, with the device mutex held, whenever the streams start, so that
    // the level meter leaves its idle pace at once; empty to stop. Must not
    // call back into the driver.
    void SetStreamsStartedListener(std::function<void()> listener);

    // One buffer of the callback's work, without PortAudio: the benchmark and
    // the callback itself. input/output may be null; channels as opened.
    bool Process(const std::int16_t* input, int inChannels, std::int16_t* output, int outChannels,
                 std::uint32_t frames, std::uint32_t nowMs);

  private:
    static int DuplexCallback(const void* input, void* output, unsigned long frames,
                              const PaStreamCallbackTimeInfo* time, unsigned long flags,
                              void* self);
    static int RingCallback(const void* input, void* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo* time, unsigned long flags, void* self);
    bool ProcessRing(std::int16_t* output, int channels, std::uint32_t frames);
    // One buffer at the stream's rate when it differs from the tables'.
    bool ProcessConverted(const std::int16_t* input, std::int16_t* output, std::uint32_t frames,
                          std::uint32_t nowMs);
    void ReportLevels(double inputDb, double outputDb);

    // Under the device mutex.
    // Whether the streams would open, in the configuration and at the rate
    // that OpenLocked would use (Pa_IsFormatSupported: JACK opens no ports
    // for it, ALSA opens and closes the device as an open would).
    Result ProbeLocked(std::uint32_t rate);
    bool AnyConfigurationSupported(std::uint32_t rate) const;
    // Selects the microphone as the capture source and raises a low input
    // volume, as every opening of the streams does.
    void PrepareMixerLocked();
    Result OpenLocked(std::uint32_t rate);
    Result OpenConfigurationLocked(std::uint32_t rate);
    Result OpenNullLocked(std::uint32_t rate);
    bool NullSelected() const { return input_ == nullDevice_ || output_ == nullDevice_; }
    void OpenRingLocked(std::uint32_t rate);
    std::uint32_t OwnRate(std::int32_t device) const;
    void CloseLocked();
    Result StartLocked();
    void StopLocked();
    Result ReopenLocked();
    // Loads PortAudio if it is not, and finds the listed devices in it.
    Result LoadPortAudioLocked();
    void FindDevicesLocked();
    // The PortAudio index of a listed device while loaded; paNoDevice else.
    int PortAudioDevice(std::int32_t device) const;
    Result SelectDevice(std::int32_t& device, std::int32_t index, bool rebindMixer);
    bool RateSupported(std::uint32_t rate);

    bool initialised_ = false;
    bool paInitialised_ = false;
    bool portAudio_ = false;  // false: the null device alone
    // Under the device mutex once initialised: whether PortAudio is loaded
    // now, the PortAudio index of each listed device for this load, and
    // since when no source is attached.
    bool paLoaded_ = false;
    std::vector<int> paDevices_;
    std::int32_t idleSinceMs_ = 0;
    std::int32_t defaultInput_ = -1;
    std::int32_t defaultOutput_ = -1;
    std::int32_t input_ = -1;
    std::int32_t output_ = -1;
    std::int32_t ring_ = -1;
    std::int32_t nullDevice_ = -1;
    double latency_ = 0.05;
    std::vector<RingovaAudioDeviceInfo> devices_;
    // The names devices_ point at: PortAudio's own go when it is unloaded.
    std::vector<std::string> deviceNames_;

    std::unique_ptr<DeviceSourceTables> tables_;
    PaStream* duplex_ = nullptr;
    PaStream* input_stream_ = nullptr;
    PaStream* output_stream_ = nullptr;
    PaStream* ring_stream_ = nullptr;
    NullSoundDevice null_{&AudioDeviceDriver::DuplexCallback, this};
    int inChannels_ = 0;
    int outChannels_ = 0;
    int ringChannels_ = 0;
    std::uint32_t streamRate_ = 0;
    // Set while the streams run at a rate of their own; made and dropped
    // with the streams closed, so the callbacks use them without the lock.
    std::unique_ptr<DeviceRateConverter> rateConverter_;
    std::unique_ptr<DeviceRateConverter> ringConverter_;
    std::vector<std::int16_t> deviceIn_ = std::vector<std::int16_t>(kMaxFrames);
    std::vector<std::int16_t> deviceOut_ = std::vector<std::int16_t>(kMaxFrames);
    std::vector<std::int16_t> deviceRing_ = std::vector<std::int16_t>(kMaxFrames);
    std::vector<std::int16_t> convertedIn_;
    std::vector<std::int16_t> convertedOut_;
    std::vector<std::int16_t> convertedRing_;
    std::atomic<bool> running_ = false;
    std::atomic<bool> ringRunning_ = false;

    std::atomic<bool> inputMuted_ = false;
    std::atomic<bool> outputMuted_ = false;
    std::atomic<bool> echoOn_ = false;
    std::atomic<bool> compensatorOn_ = true;

    // Callback state, under the device mutex.
    std::vector<std::int16_t> mix_;
    std::vector<std::int16_t> ringMix_;
    std::vector<std::int16_t> capture_;
    AudioLevelAccumulator inputLevel_;
    AudioLevelAccumulator outputLevel_;
    EchoCancellationStage echo_{kMaxFrames};
    AudioCompensator micCompensator_;
    std::uint32_t lastReportMs_ = 0;

    // The latest report, handed from the callback to PostLevelReport.
    std::atomic<double> reportInputDb_ = 0.0;
    std::atomic<double> reportOutputDb_ = 0.0;
    std::atomic<bool> reportPending_ = false;
    std::atomic<std::uint32_t> reportedAtMs_ = 0;

    // Under the device mutex once initialised.
    std::function<void()> streamsStarted_;
    std::mutex queueMutex_;
    std::shared_ptr<ApplEventQueue> levelQueue_;
    AudioMixer mixer_;
    // Last: its sounds leave the tables before the tables go.
    SoundList sounds_{*this};
};

}  // namespace CrvMedia
