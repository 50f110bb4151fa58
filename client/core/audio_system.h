#pragma once

#include <QString>

#include "system_base.h"

// The stored audio settings: devices by name, echo cancellation, ring tone, boost,
// volumes. UI thread only.
class TAudioSystem : public TSystemBase {
  public:
    using TSystemBase::TSystemBase;

    QString InputDevice;
    QString OutputDevice;
    QString RingingDevice;
    bool UseEchoCancellation = true;
    QString RingTonePath;
    bool MicBoost = false;
    bool PcSpeakerRing = false;
    bool MuteOnEarlyMedia = false;
    bool RingWhenTalking = true;
    double InputVolume = 1.0;
    double OutputVolume = 0.5;
};
