#include "audio_device_driver.h"

#include <dlfcn.h>
#include <link.h>
#include <portaudio.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "alsa_error_log.h"
#include "appl_event_queue.h"
#include "appl_events.h"
#include "device_rate_converter.h"
#include "engine_log.h"
#include "media/media_clock.h"
#include "resampling_converter.h"

namespace CrvMedia {
namespace {

// Linux schedulers keep 50 ms of buffering safe.
constexpr double kSuggestedLatency = 0.05;
constexpr double kReportedLatencyFloor = 0.00001;
constexpr double kLowInputVolume = 0.5;
constexpr double kRaisedInputVolume = 0.6;

struct StreamConfiguration {
    int inChannels;
    int outChannels;
    bool duplex;
};

// Terminating PortAudio makes ALSA unload its plugins and the libraries they
// pulled in (PulseAudio's and JACK's clients, codecs), whose global state
// goes with them and is allocated anew on the next load: every idle release
// would leak it. A plugin pinned once stays mapped for the process.
void PinAlsaPlugins() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name != nullptr &&
                std::strstr(info->dlpi_name, "/alsa-lib/libasound_module_") != nullptr) {
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

constexpr StreamConfiguration kConfigurations[] = {
    {1, 1, true}, {2, 2, true}, {1, 2, true}, {2, 2, false}};

PaStreamParameters Parameters(PaDeviceIndex device, int channels, double latency) {
    return PaStreamParameters{device, channels, paInt16, latency, nullptr};
}

// The host-API index (the engine's device index) of a PortAudio device; -1
// when the device is not one of the API's.
std::int32_t ApiIndex(PaHostApiIndex api, int count, PaDeviceIndex device) {
    for (int i = 0; i < count; ++i) {
        if (Pa_HostApiDeviceIndexToDeviceIndex(api, i) == device) return i;
    }
    return -1;
}

void LogStreamRate(const char* direction, const char* streamName, const PaStreamInfo* info,
                   std::uint32_t requested) {
    if (info == nullptr) {
        EngineLog::Write("OpenStream: unable to obtain %s info\n", streamName);
    } else if (info->sampleRate != static_cast<double>(requested)) {
        EngineLog::Write("OpenStream: %s stream sample rate (%g) differs the requested one (%u)\n",
                         direction, info->sampleRate, requested);
    }
}

}  // namespace

AudioDeviceDriver::AudioDeviceDriver()
    : mix_(kMaxFrames * 2), ringMix_(kMaxFrames * 2), capture_(kMaxFrames * 2) {}

AudioDeviceDriver::~AudioDeviceDriver() {
    terminate();
}

Result AudioDeviceDriver::start(std::int32_t sampleRate) {
    if (initialised_) return Result::NotAvailable;
    // A host that wants the null device alone loads and probes no sound
    // library (nor its plugins), which is most of a small process's memory.
    portAudio_ = !NullSoundDevice::Only();
    if (portAudio_) {
        RouteAlsaErrorsToEngineLog();
        if (const PaError error = Pa_Initialize(); error != paNoError) return DeviceError(error);
        paLoaded_ = true;
    }
    paInitialised_ = true;
    tables_ = std::make_unique<DeviceSourceTables>(static_cast<std::uint32_t>(sampleRate),
                                                   ResamplingConverter::Factory());
    const PaHostApiIndex api = portAudio_ ? Pa_GetDefaultHostApi() : -1;
    const PaHostApiInfo* apiInfo = api >= 0 ? Pa_GetHostApiInfo(api) : nullptr;
    const int count = apiInfo != nullptr ? apiInfo->deviceCount : 0;
    devices_.clear();
    deviceNames_.clear();
    // Reserved, so that the names the list points at never move.
    deviceNames_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(Pa_HostApiDeviceIndexToDeviceIndex(api, i));
        deviceNames_.emplace_back(info != nullptr && info->name != nullptr ? info->name : "");
        RingovaAudioDeviceInfo copy{};
        if (info != nullptr) {
            copy = RingovaAudioDeviceInfo{info->structVersion,
                                          deviceNames_.back().c_str(),
                                          info->hostApi,
                                          info->maxInputChannels,
                                          info->maxOutputChannels,
                                          info->defaultLowInputLatency,
                                          info->defaultLowOutputLatency,
                                          info->defaultHighInputLatency,
                                          info->defaultHighOutputLatency,
                                          info->defaultSampleRate};
        }
        devices_.push_back(copy);
    }
    nullDevice_ = static_cast<std::int32_t>(devices_.size());
    devices_.push_back(NullSoundDevice::Info());
    // Without a sound card the null device keeps calls going.
    defaultInput_ = apiInfo != nullptr ? ApiIndex(api, count, apiInfo->defaultInputDevice) : -1;
    defaultOutput_ = apiInfo != nullptr ? ApiIndex(api, count, apiInfo->defaultOutputDevice) : -1;
    if (defaultInput_ < 0) defaultInput_ = nullDevice_;
    if (defaultOutput_ < 0) defaultOutput_ = nullDevice_;
    if (paLoaded_) FindDevicesLocked();
    idleSinceMs_ = MediaClockMs();
    input_ = defaultInputDevice();
    output_ = defaultOutputDevice();
    ring_ = output_;
    latency_ = kSuggestedLatency;
    EngineLog::Write("Using latency of %g seconds\n", latency_);
    echo_.Configure(latency_, latency_, sampleRate);
    micCompensator_.Reset(sampleRate);
    if (portAudio_) mixer_.Open();
    initialised_ = true;
    return Result::Ok;
}

std::int32_t AudioDeviceDriver::defaultInputDevice() const {
    return paInitialised_ ? defaultInput_ : -1;
}

std::int32_t AudioDeviceDriver::defaultOutputDevice() const {
    return paInitialised_ ? defaultOutput_ : -1;
}

void AudioDeviceDriver::FindDevicesLocked() {
    const PaHostApiIndex api = Pa_GetDefaultHostApi();
    const PaHostApiInfo* apiInfo = api >= 0 ? Pa_GetHostApiInfo(api) : nullptr;
    const int count = apiInfo != nullptr ? apiInfo->deviceCount : 0;
    paDevices_.assign(devices_.size(), paNoDevice);
    // By name: a device plugged in or out since start moves the others.
    for (std::size_t listed = 0; listed < deviceNames_.size(); ++listed) {
        for (int i = 0; i < count; ++i) {
            const PaDeviceIndex device = Pa_HostApiDeviceIndexToDeviceIndex(api, i);
            const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
            if (info != nullptr && info->name != nullptr && deviceNames_[listed] == info->name) {
                paDevices_[listed] = device;
                break;
            }
        }
    }
}

int AudioDeviceDriver::PortAudioDevice(std::int32_t device) const {
    return paLoaded_ && device >= 0 && device < static_cast<std::int32_t>(paDevices_.size())
               ? paDevices_[static_cast<std::size_t>(device)]
               : paNoDevice;
}

Result AudioDeviceDriver::LoadPortAudioLocked() {
    if (!portAudio_ || paLoaded_) return Result::Ok;
    if (const PaError error = Pa_Initialize(); error != paNoError) return DeviceError(error);
    paLoaded_ = true;
    FindDevicesLocked();
    return Result::Ok;
}

bool AudioDeviceDriver::ReleaseWhenIdle() {
    if (!initialised_) return false;
    const std::lock_guard lock(tables_->Mutex());
    // The null device's playback file runs from open to close: a null
    // device in use keeps its streams, and PortAudio stays for them.
    if (paLoaded_ && !NullSelected() && !running_.load() && tables_->AllEmpty() &&
        MediaClockMs() - idleSinceMs_ >= kIdleReleaseMs) {
        CloseLocked();
        PinAlsaPlugins();
        Pa_Terminate();
        paLoaded_ = false;
    }
    return paLoaded_;
}

bool AudioDeviceDriver::PortAudioLoaded() {
    if (!initialised_) return false;
    const std::lock_guard lock(tables_->Mutex());
    return paLoaded_;
}

std::int32_t AudioDeviceDriver::DeviceCount() const {
    return paInitialised_ ? static_cast<std::int32_t>(devices_.size()) : kNotInitialised;
}

const RingovaAudioDeviceInfo* AudioDeviceDriver::DeviceInfo(std::int32_t index) const {
    if (index < 0 || index >= static_cast<std::int32_t>(devices_.size())) return nullptr;
    return &devices_[static_cast<std::size_t>(index)];
}

void AudioDeviceDriver::setLevelQueue(std::shared_ptr<ApplEventQueue> queue) {
    const std::lock_guard lock(queueMutex_);
    levelQueue_ = std::move(queue);
}

Result AudioDeviceDriver::openStreams() {
    if (!initialised_) return Result::NotAvailable;
    const std::lock_guard lock(tables_->Mutex());
    if (StreamsOpen()) return Result::Ok;
    return ProbeLocked(tables_->DeviceRate());
}

Result AudioDeviceDriver::ProbeLocked(std::uint32_t rate) {
    if (input_ < 0 || output_ < 0) return Result::NotAvailable;
    // The null device opens at once and checks its capture file as it does.
    if (NullSelected()) return OpenLocked(rate);
    if (const Result loaded = LoadPortAudioLocked(); loaded != Result::Ok) return loaded;
    for (const std::uint32_t candidate : {rate, OwnRate(output_)}) {
        if (candidate != 0 && AnyConfigurationSupported(candidate)) {
            streamRate_ = candidate;
            PrepareMixerLocked();
            return Result::Ok;
        }
    }
    return Result::NotAvailable;
}

bool AudioDeviceDriver::AnyConfigurationSupported(std::uint32_t rate) const {
    const auto supported = [rate](const PaStreamParameters* in, const PaStreamParameters* out) {
        return Pa_IsFormatSupported(in, out, rate) == paFormatIsSupported;
    };
    for (const StreamConfiguration& c : kConfigurations) {
        const PaStreamParameters in = Parameters(PortAudioDevice(input_), c.inChannels, latency_);
        const PaStreamParameters out =
            Parameters(PortAudioDevice(output_), c.outChannels, latency_);
        if (c.duplex ? supported(&in, &out) : supported(&in, nullptr) && supported(nullptr, &out)) {
            return true;
        }
    }
    return false;
}

void AudioDeviceDriver::PrepareMixerLocked() {
    mixer_.SelectMicrophoneSource();
    const double inputVolume = mixer_.InputVolume();
    if (inputVolume >= 0.0 && inputVolume < kLowInputVolume) {
        mixer_.SetInputVolume(kRaisedInputVolume);
    }
}

bool AudioDeviceDriver::RateSupported(std::uint32_t rate) {
    if (LoadPortAudioLocked() != Result::Ok) return false;
    const PaStreamParameters in =
        Parameters(PortAudioDevice(input_), inChannels_ > 0 ? inChannels_ : 1, latency_);
    const PaStreamParameters out =
        Parameters(PortAudioDevice(output_), outChannels_ > 0 ? outChannels_ : 1, latency_);
    return Pa_IsFormatSupported(input_ >= 0 ? &in : nullptr, output_ >= 0 ? &out : nullptr, rate) ==
           paFormatIsSupported;
}

std::uint32_t AudioDeviceDriver::OwnRate(std::int32_t device) const {
    const RingovaAudioDeviceInfo* info = DeviceInfo(device);
    return info != nullptr && info->defaultSampleRate > 0
               ? static_cast<std::uint32_t>(info->defaultSampleRate + 0.5)
               : 0;
}

Result AudioDeviceDriver::OpenLocked(std::uint32_t rate) {
    if (input_ < 0 || output_ < 0) return Result::NotAvailable;
    streamRate_ = rate;
    const bool null = NullSelected();
    if (!null || (ring_ >= 0 && ring_ != output_ && ring_ != nullDevice_)) {
        if (const Result loaded = LoadPortAudioLocked(); loaded != Result::Ok) return loaded;
    }
    Result result = null ? OpenNullLocked(rate) : OpenConfigurationLocked(rate);
    // A device that runs at its own rate only (JACK, many USB headsets):
    // open it there and convert in the callback.
    if (const std::uint32_t own = OwnRate(output_);
        result != Result::Ok && !null && own != 0 && own != rate) {
        streamRate_ = own;
        result = OpenConfigurationLocked(own);
    }
    if (result != Result::Ok) return result;
    rateConverter_.reset();
    if (streamRate_ != rate) {
        EngineLog::Write("OpenStream: the device runs at %u Hz, converting from %u Hz\n",
                         streamRate_, rate);
        rateConverter_ = std::make_unique<DeviceRateConverter>(rate, streamRate_, kMaxFrames);
        convertedIn_.assign(rateConverter_->MaxMixFrames(), 0);
        convertedOut_.assign(rateConverter_->MaxMixFrames(), 0);
    }

    PaStream* anyInput = duplex_ != nullptr ? duplex_ : input_stream_;
    PaStream* anyOutput = duplex_ != nullptr ? duplex_ : output_stream_;
    const PaStreamInfo* inInfo = null ? nullptr : Pa_GetStreamInfo(anyInput);
    const PaStreamInfo* outInfo = null ? nullptr : Pa_GetStreamInfo(anyOutput);
    if (!null) {
        LogStreamRate("input", "InStream", inInfo, streamRate_);
        LogStreamRate("output", "OutStream", outInfo, streamRate_);
    }
    if (inInfo != nullptr && outInfo != nullptr && inInfo->inputLatency > kReportedLatencyFloor &&
        outInfo->outputLatency > kReportedLatencyFloor) {
        EngineLog::Write("Updating actual latency, input: %g output: %g\n", inInfo->inputLatency,
                         outInfo->outputLatency);
        echo_.Configure(inInfo->inputLatency, outInfo->outputLatency, static_cast<int>(rate));
    } else {
        // JACK, for one, reports no input latency: keep the suggested one.
        echo_.Configure(latency_, latency_, static_cast<int>(rate));
    }

    if (ring_ >= 0 && ring_ != output_) OpenRingLocked(rate);
    PrepareMixerLocked();
    return Result::Ok;
}

void AudioDeviceDriver::OpenRingLocked(std::uint32_t rate) {
    const std::uint32_t own = OwnRate(ring_);
    for (const std::uint32_t streamRate : {rate, own}) {
        if (streamRate == 0) continue;
        for (const int channels : {1, 2}) {
            const PaStreamParameters out = Parameters(PortAudioDevice(ring_), channels, latency_);
            if (Pa_OpenStream(&ring_stream_, nullptr, &out, streamRate, kFramesPerBuffer,
                              paClipOff | paDitherOff, &AudioDeviceDriver::RingCallback,
                              this) == paNoError) {
                ringChannels_ = channels;
                if (streamRate != rate) {
                    ringConverter_ =
                        std::make_unique<DeviceRateConverter>(rate, streamRate, kMaxFrames);
                    convertedRing_.assign(ringConverter_->MaxMixFrames(), 0);
                }
                return;
            }
            ring_stream_ = nullptr;
        }
    }
}

Result AudioDeviceDriver::OpenNullLocked(std::uint32_t rate) {
    if (const Result opened = null_.Open(rate); opened != Result::Ok) return opened;
    streamRate_ = null_.Rate();
    inChannels_ = null_.InputChannels();
    outChannels_ = 1;
    return Result::Ok;
}

Result AudioDeviceDriver::OpenConfigurationLocked(std::uint32_t rate) {
    Result result = Result::NotAvailable;
    for (const StreamConfiguration& c : kConfigurations) {
        const PaStreamParameters in = Parameters(PortAudioDevice(input_), c.inChannels, latency_);
        const PaStreamParameters out =
            Parameters(PortAudioDevice(output_), c.outChannels, latency_);
        if (c.duplex) {
            if (Pa_OpenStream(&duplex_, &in, &out, rate, kFramesPerBuffer, paClipOff | paDitherOff,
                              &AudioDeviceDriver::DuplexCallback, this) == paNoError) {
                result = Result::Ok;
            } else {
                duplex_ = nullptr;
            }
        } else if (Pa_OpenStream(&input_stream_, &in, nullptr, rate, kFramesPerBuffer,
                                 paClipOff | paDitherOff, &AudioDeviceDriver::DuplexCallback,
                                 this) == paNoError) {
            if (Pa_OpenStream(&output_stream_, nullptr, &out, rate, kFramesPerBuffer,
                              paClipOff | paDitherOff, &AudioDeviceDriver::DuplexCallback,
                              this) == paNoError) {
                result = Result::Ok;
            } else {
                Pa_CloseStream(input_stream_);
                input_stream_ = nullptr;
                output_stream_ = nullptr;
            }
        } else {
            input_stream_ = nullptr;
        }
        if (result == Result::Ok) {
            inChannels_ = c.inChannels;
            outChannels_ = c.outChannels;
            break;
        }
    }
    return result;
}

void AudioDeviceDriver::CloseLocked() {
    StopLocked();
    null_.Close();
    for (PaStream** stream : {&duplex_, &input_stream_, &output_stream_, &ring_stream_}) {
        if (*stream != nullptr) Pa_CloseStream(*stream);
        *stream = nullptr;
    }
    inChannels_ = 0;
    outChannels_ = 0;
    ringChannels_ = 0;
    rateConverter_.reset();
    ringConverter_.reset();
}

Result AudioDeviceDriver::StartLocked() {
    if (!StreamsOpen()) {
        if (const Result opened = OpenLocked(tables_->DeviceRate()); opened != Result::Ok)
            return opened;
    }
    if (!running_.load()) {
        micCompensator_.Reset(static_cast<int>(tables_->DeviceRate()));
        for (PaStream* stream : {duplex_, input_stream_, output_stream_}) {
            if (stream == nullptr) continue;
            // A stream that completed from its callback must be stopped
            // before it can start again.
            if (!Pa_IsStreamStopped(stream)) Pa_StopStream(stream);
            if (const PaError error = Pa_StartStream(stream); error != paNoError)
                return DeviceError(error);
        }
        null_.Start();
        running_.store(true);
        if (streamsStarted_) streamsStarted_();
    }
    if (ring_stream_ != nullptr && !ringRunning_.load() &&
        (*tables_)[DeviceSourceTables::kRing].Count() > 0) {
        if (!Pa_IsStreamStopped(ring_stream_)) Pa_StopStream(ring_stream_);
        if (const PaError error = Pa_StartStream(ring_stream_); error != paNoError)
            return DeviceError(error);
        ringRunning_.store(true);
    }
    return Result::Ok;
}

void AudioDeviceDriver::StopLocked() {
    // The callbacks only try the device mutex, so stopping while holding it
    // cannot wait for a callback that waits for us.
    for (PaStream* stream : {duplex_, input_stream_, output_stream_, ring_stream_}) {
        if (stream != nullptr && !Pa_IsStreamStopped(stream)) Pa_StopStream(stream);
    }
    null_.Stop();
    const bool wasRunning = running_.exchange(false);
    ringRunning_.store(false);
    if (wasRunning) {
        inputLevel_.Reset();
        outputLevel_.Reset();
        ReportLevels(AudioLevelAccumulator::kSilenceDb, AudioLevelAccumulator::kSilenceDb);
    }
}

Result AudioDeviceDriver::ReopenLocked() {
    const bool wasRunning = running_.load();
    CloseLocked();
    if (const Result opened = OpenLocked(tables_->DeviceRate()); opened != Result::Ok)
        return opened;
    return wasRunning ? StartLocked() : Result::Ok;
}

void AudioDeviceDriver::stopStreams() {
    if (!initialised_) return;
    const std::lock_guard lock(tables_->Mutex());
    StopLocked();
}

void AudioDeviceDriver::terminate() {
    if (!paInitialised_) return;
    sounds_.Clear();
    if (tables_) {
        const std::lock_guard lock(tables_->Mutex());
        CloseLocked();
    }
    mixer_.CloseMixer();
    if (paLoaded_) Pa_Terminate();
    paLoaded_ = false;
    paInitialised_ = false;
    initialised_ = false;
    devices_.clear();
    input_ = output_ = ring_ = nullDevice_ = -1;
}

Result AudioDeviceDriver::SelectDevice(std::int32_t& device, std::int32_t index, bool rebindMixer) {
    if (!initialised_ || index < 0 || index >= DeviceCount()) return Result::NotAvailable;
    const std::lock_guard lock(tables_->Mutex());
    // Clients set their saved devices after every start, mostly the ones
    // already chosen: reopening those would only cost a close and an open
    // (about 50 ms each time on JACK) and a gap in the sound.
    if (device == index) return Result::Ok;
    device = index;
    const bool wasOpen = StreamsOpen();
    if (rebindMixer && portAudio_) mixer_.Open();
    if (!wasOpen) return Result::Ok;
    ReopenLocked();
    return Result::Ok;
}

Result AudioDeviceDriver::SetInputDevice(std::int32_t index) {
    return SelectDevice(input_, index, true);
}

Result AudioDeviceDriver::SetOutputDevice(std::int32_t index) {
    return SelectDevice(output_, index, true);
}

Result AudioDeviceDriver::SetRingDevice(std::int32_t index) {
    return SelectDevice(ring_, index, false);
}

Result AudioDeviceDriver::Attach(std::int32_t table, MediaStreamSource* source) {
    if (source == nullptr) return Result::InvalidArgument;
    if (!initialised_) return Result::NotAvailable;
    const std::lock_guard lock(tables_->Mutex());
    if (table < 0 || table >= DeviceSourceTables::kTableCount) return Result::NotAvailable;
    const std::uint32_t rate = tables_->DeviceRate();
    const std::uint32_t wanted = source->GetSampleRate();
    const bool raise = wanted > rate && wanted <= tables_->RateCeiling();
    if (raise && !RateSupported(wanted)) {
        // The host runs at a fixed rate (JACK, for one): resample instead.
        tables_->SetRateCeiling(rate);
    }
    if (const Result attached = tables_->Attach(table, source); attached != Result::Ok)
        return attached;
    Result started = Result::Ok;
    if (tables_->DeviceRate() != rate && StreamsOpen()) started = ReopenLocked();
    if (started == Result::Ok) started = StartLocked();
    // A source the device cannot play is not left behind in the table.
    if (started != Result::Ok) tables_->Detach(table, source->GetId());
    return started;
}

Result AudioDeviceDriver::Detach(std::int32_t table, std::int32_t sourceId) {
    if (!initialised_) return Result::NotAvailable;
    const std::lock_guard lock(tables_->Mutex());
    const Result detached = tables_->Detach(table, sourceId);
    if (detached == Result::Ok && tables_->AllEmpty()) {
        StopLocked();
        idleSinceMs_ = MediaClockMs();
    }
    return detached;
}

bool AudioDeviceDriver::InTable(std::int32_t table, std::int32_t sourceId) {
    if (!initialised_ || table < 0 || table >= DeviceSourceTables::kTableCount) return false;
    const std::lock_guard lock(tables_->Mutex());
    return (*tables_)[static_cast<DeviceSourceTables::Table>(table)].Contains(sourceId);
}

std::uint32_t AudioDeviceDriver::DeviceRate() {
    if (!initialised_) return 0;
    const std::lock_guard lock(tables_->Mutex());
    return tables_->DeviceRate();
}

void AudioDeviceDriver::SetEchoCancellation(bool on) {
    if (!initialised_) {
        echo_.SetEnabled(on);
    } else {
        const std::lock_guard lock(tables_->Mutex());
        echo_.SetEnabled(on);
    }
    echoOn_.store(on);
}

void AudioDeviceDriver::SetAudioCompensator(bool on) {
    if (!initialised_) return;
    const std::lock_guard lock(tables_->Mutex());
    if (on && !compensatorOn_.load())
        micCompensator_.Reset(static_cast<int>(tables_->DeviceRate()));
    compensatorOn_.store(on);
}

void AudioDeviceDriver::ReportLevels(double inputDb, double outputDb) {
    reportInputDb_.store(inputDb);
    reportOutputDb_.store(outputDb);
    reportedAtMs_.store(static_cast<std::uint32_t>(MediaClockMs()), std::memory_order_relaxed);
    reportPending_.store(true, std::memory_order_release);
}

std::int32_t AudioDeviceDriver::MsUntilLevelReport() const {
    const std::uint32_t sinceLast =
        static_cast<std::uint32_t>(MediaClockMs()) - reportedAtMs_.load(std::memory_order_relaxed);
    const std::uint32_t due = kLevelPeriodMs + kLevelReportLatenessMs;
    return sinceLast >= due ? 0 : static_cast<std::int32_t>(due - sinceLast);
}

void AudioDeviceDriver::SetStreamsStartedListener(std::function<void()> listener) {
    if (!initialised_) {
        streamsStarted_ = std::move(listener);
        return;
    }
    const std::lock_guard lock(tables_->Mutex());
    streamsStarted_ = std::move(listener);
}

void AudioDeviceDriver::PostLevelReport() {
    if (!reportPending_.exchange(false, std::memory_order_acquire)) return;
    auto event = ApplEvents::CallAudioLevels(-1, reportInputDb_.load(), reportOutputDb_.load());
    const std::lock_guard lock(queueMutex_);
    if (levelQueue_) levelQueue_->post(std::move(event));
}

}  // namespace CrvMedia
