#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "media/result.h"

typedef struct _snd_mixer snd_mixer_t;
typedef struct _snd_mixer_elem snd_mixer_elem_t;

namespace CrvMedia {

// The operating system's sound mixer as the engine uses it: the recording
// (input) volume, the playback volume (the PCM control when the card has
// one, else Master), the microphone boost switch and the choice of the
// capture source named "microphone". Volumes are 0..1.
//
// The mixer is ALSA's simple mixer of one card. Without one (no card, no
// such controls) every getter answers -1 and every setter NotAvailable; nothing
// fails harder than that.
//
// Threads: any thread; one internal mutex, held for each mixer call.
class AudioMixer {
  public:
    AudioMixer() = default;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;
    ~AudioMixer();

    // Binds to the mixer of an ALSA card ("default", "hw:0", ...), dropping
    // the previous one. Answers whether a mixer with any control was found.
    bool Open(const std::string& card = "default");
    void CloseMixer();
    bool Present() const;

    double InputVolume();
    double OutputVolume();
    // NotAvailable without a mixer or control.
    Result SetInputVolume(double volume);
    Result SetOutputVolume(double volume);
    // 0 or 1; -1 when unknown.
    int32_t MicBoost();
    Result SetMicBoost(bool on);
    // Selects the capture source called "microphone" (any case); answers
    // whether one was found.
    bool SelectMicrophoneSource();

  private:
    snd_mixer_elem_t* Find(const char* const* names) const;

    mutable std::mutex mutex_;
    snd_mixer_t* mixer_ = nullptr;
};

}  // namespace CrvMedia
