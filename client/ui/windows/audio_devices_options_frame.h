#pragma once

#include "options_base_frame.h"

class TCorvaneVoipLibrary;

// The input, output and ringing devices, chosen by name from the engine's device list,
// and echo cancellation.
class TAudioDevicesOptionsFr : public TOptionsBaseFrame {
    Q_OBJECT
  public:
    TAudioDevicesOptionsFr(TSkinnedPhoneVariables& vars, const TCorvaneVoipLibrary& engine,
                           QWidget* parent = nullptr);
    QString GetHelpKey() const override { return QStringLiteral("audio_devices_options_help"); }

    QComboBox* Input;
    QComboBox* Output;
    QComboBox* Ring;
    QCheckBox* EchoCancellation;

  protected:
    void LoadPage() override;
    void SavePage() override;

  private:
    const TCorvaneVoipLibrary& engine_;
};
