#include "sound_list.h"

#include "audio_device_driver.h"

namespace CrvMedia {
namespace {

constexpr int kUnknown = -1;
constexpr int kRefused = -2;

bool ValidSelector(std::int32_t selector) {
    return selector == DeviceSourceTables::kSpeaker || selector == DeviceSourceTables::kRing;
}

}  // namespace

SoundList::~SoundList() {
    Clear();
}

std::int32_t SoundList::Add(const void* data, std::int32_t size, std::int32_t bytesPerSample,
                            std::int32_t sampleRate, bool loop, std::int32_t gapMs) {
    constexpr std::int32_t kBytesPerSample = 2;
    constexpr std::int32_t kLowestRate = 1000;
    constexpr std::int32_t kHighestRate = 65535;
    if (data == nullptr || size <= 0) return kUnknown;
    // Every sample in the engine is 16-bit; other widths would be misread.
    if (bytesPerSample != kBytesPerSample || sampleRate < kLowestRate ||
        sampleRate > kHighestRate || gapMs < 0 || gapMs > 65535) {
        return kUnknown;
    }
    auto sound = std::make_unique<SoundMediaStreamSource>(
        static_cast<const uint8_t*>(data), static_cast<uint32_t>(size),
        static_cast<uint8_t>(bytesPerSample), static_cast<uint16_t>(sampleRate), loop,
        static_cast<uint16_t>(gapMs));
    if (sound->LengthMs() == 0 || sound->Open() != 0) return kUnknown;
    const std::int32_t id = sound->GetId();
    const std::lock_guard lock(mutex_);
    sounds_.emplace(id, std::move(sound));
    return id;
}

SoundMediaStreamSource* SoundList::Find(std::int32_t id) {
    const auto found = sounds_.find(id);
    return found == sounds_.end() ? nullptr : found->second.get();
}

int SoundList::Start(std::int32_t id, std::int32_t selector) {
    const std::lock_guard lock(mutex_);
    SoundMediaStreamSource* sound = Find(id);
    if (sound == nullptr) return kUnknown;
    if (!ValidSelector(selector)) return kRefused;
    sound->Start();
    const int attached = driver_.Attach(selector, sound);
    if (attached != 0 && !driver_.InTable(selector, id)) sound->Stop();
    return attached;
}

int SoundList::Stop(std::int32_t id, std::int32_t selector) {
    const std::lock_guard lock(mutex_);
    SoundMediaStreamSource* sound = Find(id);
    if (sound == nullptr || !ValidSelector(selector)) return kRefused;
    return StopLocked(*sound, selector);
}

int SoundList::StopLocked(SoundMediaStreamSource& sound, std::int32_t selector) {
    if (!driver_.InTable(selector, sound.GetId())) return kRefused;
    sound.Stop();
    // A sound started twice on one table has an entry per start.
    while (driver_.Detach(selector, sound.GetId()) == 0) {
    }
    return 0;
}

int SoundList::Remove(std::int32_t id) {
    const std::lock_guard lock(mutex_);
    SoundMediaStreamSource* sound = Find(id);
    if (sound == nullptr) return kRefused;
    StopLocked(*sound, DeviceSourceTables::kSpeaker);
    StopLocked(*sound, DeviceSourceTables::kRing);
    sounds_.erase(id);
    return 0;
}

void SoundList::Clear() {
    const std::lock_guard lock(mutex_);
    for (auto& [id, sound] : sounds_) {
        for (const std::int32_t table : {DeviceSourceTables::kSpeaker, DeviceSourceTables::kRing}) {
            while (driver_.Detach(table, id) == 0) {
            }
        }
    }
    sounds_.clear();
}

}  // namespace CrvMedia
