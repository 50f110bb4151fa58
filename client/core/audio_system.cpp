#include "audio_system.h"

#include "corvane_voip_library.h"
#include "log_system.h"
#include "text_source.h"

namespace {

constexpr int kSpeaker = 0;
constexpr int kRingDevice = 1;
constexpr int kKeyCount = 16;

}  // namespace

TAudioSystem::TAudioSystem(TLogSystem* log)
    : TSystemBase(log), ring_{kRing, kRingDevice}, ringback_{kRingback, kSpeaker} {
    ring_.timer.setInterval(kRingRepeatMs);
    ringback_.timer.setInterval(kRingbackRepeatMs);
    QObject::connect(&ring_.timer, &QTimer::timeout, [this] { Play(ring_); });
    QObject::connect(&ringback_.timer, &QTimer::timeout, [this] { Play(ringback_); });
}

TAudioSystem::~TAudioSystem() = default;

void TAudioSystem::CreateSounds() {
    if (engine_ == nullptr || !sounds_.empty()) return;
    sounds_.push_back(TSound::Tone(0, 1.2, kRate));
    sounds_.push_back(TSound::Tone(1, 1.0, kRate));
    sounds_.push_back(TSound::Tone(2, 1.0, kRate));
    for (int digit = 0; digit < kKeyCount; ++digit)
        sounds_.push_back(TSound::KeyTone(digit, 0.3, kRate));
    for (TSound& sound : sounds_) sound.Register(*engine_);
}

void TAudioSystem::ReleaseSounds() {
    Stop(ring_, -1);
    Stop(ringback_, -1);
    currentKey_ = -1;
    sounds_.clear();
}

TSound* TAudioSystem::Sound(int index) {
    return index < static_cast<int>(sounds_.size()) ? &sounds_[static_cast<size_t>(index)]
                                                    : nullptr;
}

void TAudioSystem::Play(LineTone& tone) {
    if (TSound* sound = Sound(tone.sound)) {
        sound->Stop();
        sound->Play(tone.selector);
    }
    if (&tone == &ring_ && PcSpeakerRing && PcSpeakerBeep) PcSpeakerBeep();
}

void TAudioSystem::Start(LineTone& tone, int line) {
    tone.line = line;
    Play(tone);
    tone.timer.start();
}

void TAudioSystem::Stop(LineTone& tone, int line) {
    if (line != -1 && line != tone.line) return;
    if (TSound* sound = Sound(tone.sound)) sound->Stop();
    tone.timer.stop();
    tone.line = -1;
}

void TAudioSystem::PlayKeyTone(int digit) {
    if (TSound* current = Sound(kFirstKey + currentKey_); current != nullptr && currentKey_ >= 0)
        current->Stop();
    currentKey_ = -1;
    if (digit < 0 || digit >= kKeyCount) return;
    if (TSound* key = Sound(kFirstKey + digit)) key->Play(kSpeaker);
    currentKey_ = digit;
}

void TAudioSystem::PlayAutoAnswerBeep() {
    if (TSound* beep = Sound(kAutoAnswer)) {
        beep->Stop();
        beep->Play(kSpeaker);
    }
}

int TAudioSystem::FindDevice(const QString& name, int direction) const {
    if (engine_ == nullptr) return -1;
    const int count = engine_->GetNumberOfAudioDevices();
    for (int i = 0; i < count; ++i) {
        const RingovaAudioDeviceInfo* info = engine_->GetAudioDeviceInfo(i);
        if (info == nullptr || info->name == nullptr) continue;
        const int type = engine_->GetAudioDeviceType(info);
        if (QString::fromUtf8(info->name) == name && (type == direction || type == kBoth)) return i;
    }
    return -1;
}

void TAudioSystem::SetDevice(const QString& name, int direction, QString& setting,
                             decltype(&::SetCurrentInputDevice) setter, const char* notFound,
                             const char* cannotSet) {
    const auto log = [&](const char* key) {
        if (texts_ == nullptr) return;
        log_->Log(TTextSource::Subst(1, name, texts_->GetText(QString::fromLatin1(key))), 0);
    };
    const int index = FindDevice(name, direction);
    if (index == -1) {
        log(notFound);
        return;
    }
    if (setter(index) == 0) {
        setting = name;
    } else {
        log(cannotSet);
    }
}

void TAudioSystem::SetInputDevice(const QString& name) {
    SetDevice(name, kInput, InputDevice, engine_->SetCurrentInputDevice,
              "error_input_device_not_found", "error_input_device_cannot_set");
}

void TAudioSystem::SetOutputDevice(const QString& name) {
    SetDevice(name, kOutput, OutputDevice, engine_->SetCurrentOutputDevice,
              "error_output_device_not_found", "error_output_device_cannot_set");
}

void TAudioSystem::SetRingDevice(const QString& name) {
    SetDevice(name, kOutput, RingingDevice, engine_->SetCurrentRingDevice,
              "error_ring_device_not_found", "error_ring_device_cannot_set");
}

void TAudioSystem::ApplyDevices() {
    if (engine_ == nullptr) return;
    // An empty name means the engine's default device, chosen at start-up.
    if (!InputDevice.isEmpty()) SetInputDevice(InputDevice);
    if (!OutputDevice.isEmpty()) SetOutputDevice(OutputDevice);
    if (!RingingDevice.isEmpty()) SetRingDevice(RingingDevice);
    engine_->UseEchoCancellation(UseEchoCancellation ? 1 : 0);
}
