#include "sound_list.h"

#include "audio_device_driver.h"

namespace CrvMedia {
namespace {

bool ValidSelector(std::int32_t selector) {
    return selector == DeviceSourceTables::kSpeaker || selector == DeviceSourceTables::kRing;
}

}  // namespace

SoundList::~SoundList() {
    Clear();
}

std::optional<std::int32_t> SoundList::Add(const void* data, std::int32_t size,
                                           std::int32_t bytesPerSample, std::int32_t sampleRate,
                                           bool loop, std::int32_t gapMs) {
    constexpr std::int32_t kBytesPerSample = 2;
    constexpr std::int32_t kLowestRate = 1000;
    constexpr std::int32_t kHighestRate = 65535;
    if (data == nullptr || size <= 0) return std::nullopt;
    // Every sample in the engine is 16-bit; other widths would be misread.
    if (bytesPerSample != kBytesPerSample || sampleRate < kLowestRate ||
        sampleRate > kHighestRate || gapMs < 0 || gapMs > 65535) {
        return std::nullopt;
    }
    auto sound = std::make_unique<SoundMediaStreamSource>(
        static_cast<const uint8_t*>(data), static_cast<uint32_t>(size),
        static_cast<uint8_t>(bytesPerSample), static_cast<uint16_t>(sampleRate), loop,
        static_cast<uint16_t>(gapMs));
    if (sound->LengthMs() == 0 || sound->Open() != Result::Ok) return std::nullopt;
    const std::int32_t id = sound->GetId();
    const std::lock_guard lock(mutex_);
    sounds_.emplace(id, std::move(sound));
    return id;
}

SoundMediaStreamSource* SoundList::Find(std::int32_t id) {
    const std::lock_guard lock(mutex_);
    return FindLocked(id);
}

SoundMediaStreamSource* SoundList::FindLocked(std::int32_t id) {
    const auto found = sounds_.find(id);
    return found == sounds_.end() ? nullptr : found->second.get();
}

Result SoundList::Start(std::int32_t id, std::int32_t selector) {
    const std::lock_guard lock(mutex_);
    SoundMediaStreamSource* sound = FindLocked(id);
    if (sound == nullptr) return Result::InvalidArgument;
    if (!ValidSelector(selector)) return Result::NotAvailable;
    sound->Start();
    const Result attached = driver_.Attach(selector, sound);
    if (attached != Result::Ok && !driver_.InTable(selector, id)) sound->Stop();
    return attached;
}

Result SoundList::Stop(std::int32_t id, std::int32_t selector) {
    const std::lock_guard lock(mutex_);
    SoundMediaStreamSource* sound = FindLocked(id);
    if (sound == nullptr || !ValidSelector(selector)) return Result::NotAvailable;
    return StopLocked(*sound, selector);
}

Result SoundList::StopLocked(SoundMediaStreamSource& sound, std::int32_t selector) {
    if (!driver_.InTable(selector, sound.GetId())) return Result::NotAvailable;
    sound.Stop();
    // A sound started twice on one table has an entry per start.
    while (driver_.Detach(selector, sound.GetId()) == Result::Ok) {
    }
    return Result::Ok;
}

Result SoundList::Remove(std::int32_t id) {
    const std::lock_guard lock(mutex_);
    SoundMediaStreamSource* sound = FindLocked(id);
    if (sound == nullptr) return Result::NotAvailable;
    StopLocked(*sound, DeviceSourceTables::kSpeaker);
    StopLocked(*sound, DeviceSourceTables::kRing);
    sounds_.erase(id);
    return Result::Ok;
}

void SoundList::Clear() {
    const std::lock_guard lock(mutex_);
    for (auto& [id, sound] : sounds_) {
        for (const std::int32_t table : {DeviceSourceTables::kSpeaker, DeviceSourceTables::kRing}) {
            while (driver_.Detach(table, id) == Result::Ok) {
            }
        }
    }
    sounds_.clear();
}

}  // namespace CrvMedia
