#include "audio_mixer.h"

#include <alsa/asoundlib.h>
#include <strings.h>

#include <algorithm>
#include <cmath>

namespace CrvMedia {
namespace {

constexpr const char* kCaptureNames[] = {"Capture", "Mic", "Input", nullptr};
constexpr const char* kPlaybackNames[] = {"PCM", "Master", nullptr};
constexpr const char* kBoostNames[] = {"Mic Boost", "Mic Boost (+20dB)", "Internal Mic Boost",
                                       nullptr};
constexpr double kUnknown = -1.0;

}  // namespace

AudioMixer::~AudioMixer() {
    CloseMixer();
}

bool AudioMixer::Open(const std::string& card) {
    const std::lock_guard lock(mutex_);
    if (mixer_ != nullptr) {
        snd_mixer_close(mixer_);
        mixer_ = nullptr;
    }
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0) return false;
    if (snd_mixer_attach(mixer, card.c_str()) < 0 ||
        snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 || snd_mixer_load(mixer) < 0 ||
        snd_mixer_first_elem(mixer) == nullptr) {
        snd_mixer_close(mixer);
        return false;
    }
    mixer_ = mixer;
    return true;
}

void AudioMixer::CloseMixer() {
    const std::lock_guard lock(mutex_);
    if (mixer_ != nullptr) snd_mixer_close(mixer_);
    mixer_ = nullptr;
}

bool AudioMixer::Present() const {
    const std::lock_guard lock(mutex_);
    return mixer_ != nullptr;
}

snd_mixer_elem_t* AudioMixer::Find(const char* const* names) const {
    if (mixer_ == nullptr) return nullptr;
    for (; *names != nullptr; ++names) {
        for (snd_mixer_elem_t* elem = snd_mixer_first_elem(mixer_); elem != nullptr;
             elem = snd_mixer_elem_next(elem)) {
            if (strcasecmp(snd_mixer_selem_get_name(elem), *names) == 0) return elem;
        }
    }
    return nullptr;
}

double AudioMixer::InputVolume() {
    const std::lock_guard lock(mutex_);
    snd_mixer_elem_t* elem = Find(kCaptureNames);
    long low = 0;
    long high = 0;
    long value = 0;
    if (elem == nullptr || !snd_mixer_selem_has_capture_volume(elem) ||
        snd_mixer_selem_get_capture_volume_range(elem, &low, &high) < 0 || high <= low ||
        snd_mixer_selem_get_capture_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0) {
        return kUnknown;
    }
    return static_cast<double>(value - low) / static_cast<double>(high - low);
}

double AudioMixer::OutputVolume() {
    const std::lock_guard lock(mutex_);
    snd_mixer_elem_t* elem = Find(kPlaybackNames);
    long low = 0;
    long high = 0;
    long value = 0;
    if (elem == nullptr || !snd_mixer_selem_has_playback_volume(elem) ||
        snd_mixer_selem_get_playback_volume_range(elem, &low, &high) < 0 || high <= low ||
        snd_mixer_selem_get_playback_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0) {
        return kUnknown;
    }
    return static_cast<double>(value - low) / static_cast<double>(high - low);
}

Result AudioMixer::SetInputVolume(double volume) {
    const std::lock_guard lock(mutex_);
    snd_mixer_elem_t* elem = Find(kCaptureNames);
    long low = 0;
    long high = 0;
    if (elem == nullptr || !snd_mixer_selem_has_capture_volume(elem) ||
        snd_mixer_selem_get_capture_volume_range(elem, &low, &high) < 0) {
        return Result::NotAvailable;
    }
    const double clamped = std::clamp(volume, 0.0, 1.0);
    const long value = low + std::lround(clamped * static_cast<double>(high - low));
    return snd_mixer_selem_set_capture_volume_all(elem, value) < 0 ? Result::NotAvailable
                                                                   : Result::Ok;
}

Result AudioMixer::SetOutputVolume(double volume) {
    const std::lock_guard lock(mutex_);
    snd_mixer_elem_t* elem = Find(kPlaybackNames);
    long low = 0;
    long high = 0;
    if (elem == nullptr || !snd_mixer_selem_has_playback_volume(elem) ||
        snd_mixer_selem_get_playback_volume_range(elem, &low, &high) < 0) {
        return Result::NotAvailable;
    }
    const double clamped = std::clamp(volume, 0.0, 1.0);
    const long value = low + std::lround(clamped * static_cast<double>(high - low));
    return snd_mixer_selem_set_playback_volume_all(elem, value) < 0 ? Result::NotAvailable
                                                                    : Result::Ok;
}

int32_t AudioMixer::MicBoost() {
    const std::lock_guard lock(mutex_);
    snd_mixer_elem_t* elem = Find(kBoostNames);
    int on = 0;
    if (elem == nullptr) return -1;
    if (snd_mixer_selem_has_playback_switch(elem)) {
        if (snd_mixer_selem_get_playback_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
            return -1;
        return on != 0 ? 1 : 0;
    }
    if (snd_mixer_selem_has_capture_switch(elem)) {
        if (snd_mixer_selem_get_capture_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0) return -1;
        return on != 0 ? 1 : 0;
    }
    return -1;
}

Result AudioMixer::SetMicBoost(bool on) {
    const std::lock_guard lock(mutex_);
    snd_mixer_elem_t* elem = Find(kBoostNames);
    if (elem == nullptr) return Result::NotAvailable;
    if (snd_mixer_selem_has_playback_switch(elem))
        return snd_mixer_selem_set_playback_switch_all(elem, on ? 1 : 0) < 0 ? Result::NotAvailable
                                                                             : Result::Ok;
    if (snd_mixer_selem_has_capture_switch(elem))
        return snd_mixer_selem_set_capture_switch_all(elem, on ? 1 : 0) < 0 ? Result::NotAvailable
                                                                            : Result::Ok;
    return Result::NotAvailable;
}

bool AudioMixer::SelectMicrophoneSource() {
    const std::lock_guard lock(mutex_);
    if (mixer_ == nullptr) return false;
    for (snd_mixer_elem_t* elem = snd_mixer_first_elem(mixer_); elem != nullptr;
         elem = snd_mixer_elem_next(elem)) {
        if (!snd_mixer_selem_is_enum_capture(elem)) continue;
        const int items = snd_mixer_selem_get_enum_items(elem);
        for (int i = 0; i < items; ++i) {
            char name[64] = {};
            if (snd_mixer_selem_get_enum_item_name(elem, static_cast<unsigned>(i), sizeof name,
                                                   name) == 0 &&
                strcasecmp(name, "microphone") == 0) {
                return snd_mixer_selem_set_enum_item(elem, SND_MIXER_SCHN_FRONT_LEFT,
                                                     static_cast<unsigned>(i)) == 0;
            }
        }
    }
    return false;
}

}  // namespace CrvMedia
