#pragma once

#include "skinned_dialog.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class QSpinBox;
class TCorvaneGroupBox;

// Call forwarding and auto answer: one of four modes, the delays of the timed modes, the
// auto-answer sound and the forwarding target, typed or taken from the address book. OK
// stays off until the chosen mode has what it needs. UI thread only.
class TForwardingF : public TSkinnedDialog {
    Q_OBJECT
  public:
    enum Mode { kInstantForward, kForwardAfter, kInstantAnswer, kAnswerAfter };
    static constexpr int kMinSeconds = 1;
    static constexpr int kMaxSeconds = 600;

    explicit TForwardingF(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);

    // Fills the dialog from the shared state, shows it modally and, on OK, stores the
    // mode, delays, sound and target back. Answers the dialog result.
    int ShowForwarding();
    // The two halves of ShowForwarding around the modal loop.
    void Load();
    void Store();

    QRadioButton* ModeButton(int mode) const { return modes_[mode]; }
    QSpinBox* ForwardSeconds;
    QSpinBox* AnswerSeconds;
    QCheckBox* PlaySound;
    QComboBox* Target;
    TCvBitmapButton* OkB;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int CheckedMode() const;
    // Which controls the mode uses; OK as the rules say for a mode chosen by the user.
    void ApplyMode(int mode);
    QString TargetText() const;

    QRadioButton* modes_[4];
    TCorvaneGroupBox* targetGroup_;
};
