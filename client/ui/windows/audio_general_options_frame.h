#pragma once

#include "options_base_frame.h"

// The ring tone and the ring and microphone behaviour; only the microphone boost is
// usable here, the others are shown for what they are.
class TAudioGeneralOptionsFr : public TOptionsBaseFrame {
    Q_OBJECT
  public:
    static constexpr const char* kRingToneFilter = "Wave files|*.wav|All files|*.*";

    explicit TAudioGeneralOptionsFr(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);
    QString GetHelpKey() const override { return QStringLiteral("audio_general_options_help"); }

    QLineEdit* RingTone;
    TCvBitmapButton* Browse;
    QCheckBox* MuteOnRinging;
    QCheckBox* RingWhenTalking;
    QCheckBox* MicBoost;
    QCheckBox* PcSpeakerRing;

  protected:
    void LoadPage() override;
    void SavePage() override;
};
