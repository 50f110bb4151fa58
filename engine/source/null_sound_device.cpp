#include "null_sound_device.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "engine_log.h"

namespace CrvMedia {
namespace {

// A clock that fell further behind than this (a stopped or overloaded
// machine) starts afresh instead of catching up in a burst.
constexpr int kPeriodsToCatchUp = 5;

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

NullSoundDevice::NullSoundDevice(PaStreamCallback* callback, void* context)
    : callback_(callback), context_(context) {}

NullSoundDevice::~NullSoundDevice() {
    Close();
}

RingovaAudioDeviceInfo NullSoundDevice::Info() {
    constexpr double kLatency = kPeriodMs / 1000.0;
    constexpr double kRate = 8000.0;
    return RingovaAudioDeviceInfo{2,        kName,    -1,       1,        1,
                                  kLatency, kLatency, kLatency, kLatency, kRate};
}

bool NullSoundDevice::Only() {
    const char* value = Variable(kOnlyVariable);
    return value != nullptr && std::string(value) != "0";
}

Result NullSoundDevice::Open(std::uint32_t rate) {
    Close();
    rate_ = rate;
    if (const char* path = Variable(kCaptureVariable)) {
        std::string error;
        if (!capture_.Open(path, error)) {
            EngineLog::Write("Null device: cannot capture from %s: %s\n", path, error.c_str());
            return Result::NotAvailable;
        }
        rate_ = capture_.Rate();
    }
    if (const char* path = Variable(kPlaybackVariable)) {
        playback_ =
            std::make_unique<FileMediaStreamSource>(path, static_cast<std::uint16_t>(rate_));
        if (playback_->Open() != Result::Ok) {
            EngineLog::Write("Null device: cannot play into %s\n", path);
            playback_.reset();
            capture_.Close();
            return Result::NotAvailable;
        }
        playback_->Start();
    }
    in_.assign(static_cast<std::size_t>(Frames()) * static_cast<std::size_t>(InputChannels()), 0);
    out_.assign(Frames(), 0);
    open_ = true;
    return Result::Ok;
}

void NullSoundDevice::Start() {
    if (!open_) return;
    Stop();
    capture_.Rewind();
    stop_ = false;
    thread_ = std::thread(&NullSoundDevice::Run, this);
}

void NullSoundDevice::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void NullSoundDevice::Close() {
    Stop();
    capture_.Close();
    if (playback_) playback_->Close();
    playback_.reset();
    open_ = false;
}

void NullSoundDevice::Run() {
    using Clock = std::chrono::steady_clock;
    const std::uint32_t frames = Frames();
    // Exactly the frames' time, also where a period is not a whole number of
    // frames (11025 Hz), so the clock keeps the file's rate.
    const auto period = std::chrono::nanoseconds(std::uint64_t{frames} * 1'000'000'000u / rate_);
    const auto channels = static_cast<std::size_t>(InputChannels());
    auto next = Clock::now();
    std::unique_lock lock(mutex_);
    while (!stop_) {
        lock.unlock();
        const std::uint32_t got = capture_.Read(in_.data(), frames);
        std::fill(in_.begin() + static_cast<std::ptrdiff_t>(got * channels), in_.end(),
                  std::int16_t{0});
        const int more = callback_(in_.data(), out_.data(), frames, nullptr, 0, context_);
        if (playback_) {
            playback_->Push(reinterpret_cast<const std::uint8_t*>(out_.data()),
                            static_cast<std::int32_t>(frames * 2));
        }
        lock.lock();
        if (more != paContinue) break;
        next += period;
        if (Clock::now() - next > kPeriodsToCatchUp * period) next = Clock::now();
        wake_.wait_until(lock, next, [this] { return stop_; });
    }
}

}  // namespace CrvMedia
