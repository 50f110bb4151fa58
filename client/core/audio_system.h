#pragma once

#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "ringova_engine.h"
#include "sound.h"
#include "system_base.h"

class TCorvaneVoipLibrary;

// The audio settings (devices by name, echo cancellation, volumes, ring behaviour) and
// the client's own sounds: the ring on the ring device, the ringback and the key tones
// on the speaker. At most one line rings and one hears ringback at a time; starting
// either for another line moves it there. UI thread only; the engine must outlive the
// sounds.
class TAudioSystem : public TSystemBase {
  public:
    static constexpr int kRate = 8000;
    static constexpr int kRingRepeatMs = 5000;
    static constexpr int kRingbackRepeatMs = 3000;
    // Device directions as GetAudioDeviceType answers them.
    static constexpr int kInput = 0;
    static constexpr int kOutput = 1;
    static constexpr int kBoth = 2;

    explicit TAudioSystem(TLogSystem* log);
    ~TAudioSystem() override;

    void SetEngine(const TCorvaneVoipLibrary* engine) { engine_ = engine; }
    // Generates and registers the ring, ringback and auto-answer tones and the 16 key
    // tones. Once, after the engine started.
    void CreateSounds();
    // Stops and removes every sound from the engine, before the engine that holds them
    // stops; CreateSounds registers them again afterwards.
    void ReleaseSounds();

    void StartRing(int line) { Start(ring_, line); }
    // -1 stops the ring whichever line it belongs to; another line leaves it alone.
    void StopRing(int line) { Stop(ring_, line); }
    void StartRingback(int line) { Start(ringback_, line); }
    void StopRingback(int line) { Stop(ringback_, line); }
    int RingingLine() const { return ring_.line; }
    int RingbackLine() const { return ringback_.line; }
    // Digit 0..15; 16 and above only stop the tone that plays.
    void PlayKeyTone(int digit);
    void PlayAutoAnswerBeep();

    // The engine's index of the device with exactly this name that has this direction
    // (a device with both serves either), or -1.
    int FindDevice(const QString& name, int direction) const;
    void SetInputDevice(const QString& name);
    void SetOutputDevice(const QString& name);
    void SetRingDevice(const QString& name);
    // The three stored devices, then echo cancellation.
    void ApplyDevices();

    // The generated sounds, for whoever needs to look at them; empty before CreateSounds.
    const std::vector<TSound>& Sounds() const { return sounds_; }

    QString InputDevice;
    QString OutputDevice;
    QString RingingDevice;
    bool UseEchoCancellation = true;
    QString RingTonePath;
    // What rings the PC speaker alongside the ring tone when PcSpeakerRing is on; the
    // windowed program sets it, nothing beeps without it.
    std::function<void()> PcSpeakerBeep;
    bool MicBoost = false;
    bool PcSpeakerRing = false;
    bool MuteOnEarlyMedia = false;
    bool RingWhenTalking = true;
    double InputVolume = 1.0;
    double OutputVolume = 0.5;

  private:
    enum SoundIndex { kRing, kRingback, kAutoAnswer, kFirstKey };
    // A tone that belongs to one line and repeats until stopped.
    struct LineTone {
        SoundIndex sound;
        int selector;
        QTimer timer{};
        int line = -1;
    };
    void Play(LineTone& tone);
    void Start(LineTone& tone, int line);
    void Stop(LineTone& tone, int line);
    TSound* Sound(int index);
    void SetDevice(const QString& name, int direction, QString& setting,
                   decltype(&::SetCurrentInputDevice) setter, const char* notFound,
                   const char* cannotSet);

    const TCorvaneVoipLibrary* engine_ = nullptr;
    std::vector<TSound> sounds_;
    LineTone ring_;
    LineTone ringback_;
    int currentKey_ = -1;
};
