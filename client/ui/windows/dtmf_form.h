#pragma once

#include <QTimer>
#include <array>

#include "corvane_form.h"

class TCvBitmapButton;
class TPhoneLines;
class TSkinnedPhoneVariables;

// The borderless DTMF pad beside the main window: sixteen digit buttons that send their
// digit on the current line during a call and type it into the dial box otherwise.
// UI thread only; the shared state and the lines must outlive the window.
class TDTMFF : public TCorvaneForm {
    Q_OBJECT
  public:
    static constexpr int kDigitCount = 16;
    static constexpr int kFlashMs = 400;

    TDTMFF(TSkinnedPhoneVariables& vars, TPhoneLines& lines, QWidget* parent = nullptr);

    // Digit 0..15 ("0".."9", "*", "#", "A".."D"); null when the skin has no such button.
    TCvBitmapButton* DigitButton(int digit) const;
    // Shows the digit's button pressed for a moment, as if it had been clicked.
    void FlashDigit(int digit);
    // Shows the pad and brings it to the front.
    void ShowPad();

  private:
    TPhoneLines& lines_;
    std::array<TCvBitmapButton*, kDigitCount> buttons_{};
    std::array<QTimer, kDigitCount> flashes_;
};
