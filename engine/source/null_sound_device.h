#pragma once

#include <portaudio.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/file_media_stream_source.h"
#include "media/result.h"
#include "ringova_engine.h"
#include "wave_file_reader.h"

namespace CrvMedia {

// A sound device without hardware, for hosts with no sound card or audio
// server (servers, scripts, tests): its own thread runs the device callback
// on the monotonic clock, one 20 ms buffer per period, at real time as a
// sound card would. Capture comes from the WAV file named by
// $RINGOVA_NULL_CAPTURE, from its start each time the device starts and as
// silence after its end, or is silence; what the callback plays goes into
// the WAV file named by $RINGOVA_NULL_PLAYBACK (one file from Open to Close)
// or nowhere. Both names are read when the device opens.
//
// The stream runs at the capture file's own rate when there is one (the
// driver converts, as for any device with a rate of its own), else at the
// rate asked for; capture has the file's channels, playback is mono.
//
// A device that is not started has no thread, so an idle one costs nothing.
//
// Threads: Open, Start, Stop and Close on one thread at a time (the
// driver's, under its device mutex). The callback runs on the device's
// thread and may only try locks that Stop's caller holds, as PortAudio's
// callbacks do; it answers paContinue, or paComplete to end the run.
class NullSoundDevice {
  public:
    static constexpr const char* kName = "Null device";
    static constexpr const char* kCaptureVariable = "RINGOVA_NULL_CAPTURE";
    static constexpr const char* kPlaybackVariable = "RINGOVA_NULL_PLAYBACK";
    static constexpr const char* kOnlyVariable = "RINGOVA_NULL_DEVICE_ONLY";
    static constexpr std::uint32_t kPeriodMs = 20;

    NullSoundDevice(PaStreamCallback* callback, void* context);
    ~NullSoundDevice();
    NullSoundDevice(const NullSoundDevice&) = delete;
    NullSoundDevice& operator=(const NullSoundDevice&) = delete;

    // Its entry in the driver's device list.
    static RingovaAudioDeviceInfo Info();
    // Whether $RINGOVA_NULL_DEVICE_ONLY asks for this device alone (set and
    // not "0"), for hosts that never use a sound card.
    static bool Only();

    // NotAvailable when the capture file is not a WAV file the reader takes or
    // the playback file cannot be created; the reason goes to the engine log.
    Result Open(std::uint32_t rate);
    bool IsOpen() const { return open_; }
    std::uint32_t Rate() const { return rate_; }
    int InputChannels() const { return capture_.IsOpen() ? capture_.Channels() : 1; }
    // Frames per callback.
    std::uint32_t Frames() const { return rate_ * kPeriodMs / 1000; }

    // Starts the clock, also after a run the callback completed.
    void Start();
    // Stops the clock once the buffer in progress is done.
    void Stop();
    // Stops and completes the playback file.
    void Close();

  private:
    void Run();

    PaStreamCallback* callback_;
    void* context_;
    bool open_ = false;
    std::uint32_t rate_ = 0;
    WaveFileReader capture_;
    std::unique_ptr<FileMediaStreamSource> playback_;
    std::vector<std::int16_t> in_;
    std::vector<std::int16_t> out_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace CrvMedia
