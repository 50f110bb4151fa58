#pragma once

#include <cstdint>
#include <vector>

class TCorvaneVoipLibrary;

// One of the client's generated sounds: 16-bit mono PCM kept here, handed to the engine
// once and played on the speaker (selector 0) or the ring device (selector 1). The engine
// copies nothing it is not given again, so the samples live as long as the sound. UI
// thread only; the engine must outlive the sound.
class TSound {
  public:
    // Two sines together at 0.4 of full scale each. type 0: 440 + 480 Hz (ring),
    // 1: 220 + 240 Hz (ringback), 2: 440 Hz twice (auto-answer beep).
    static TSound Tone(int type, double seconds, int rate);
    // The DTMF pair of digit 0..15 ("0".."9", "*", "#", "A".."D").
    static TSound KeyTone(int digit, double seconds, int rate);

    TSound(TSound&& other) noexcept;
    TSound& operator=(TSound&& other) = delete;
    TSound(const TSound&) = delete;
    TSound& operator=(const TSound&) = delete;
    // Stops and removes a registered sound.
    ~TSound();

    // Hands the samples to the engine once; later calls do nothing.
    void Register(const TCorvaneVoipLibrary& engine);
    void Play(int selector);
    void Stop();

    int EngineId() const { return engineId_; }
    const std::vector<int16_t>& Samples() const { return samples_; }
    int Rate() const { return rate_; }

  private:
    TSound(std::vector<int16_t> samples, int rate) : samples_(std::move(samples)), rate_(rate) {}

    std::vector<int16_t> samples_;
    int rate_;
    const TCorvaneVoipLibrary* engine_ = nullptr;
    int engineId_ = -1;
    int selector_ = 0;
};
