#pragma once

#include "skinned_dialog.h"

class QLabel;

// The skinned message box through which every error, warning and question reaches the
// user. Kind 0: OK; kind 1: Yes, No; kind 2: Yes, No, Cancel. UI thread only.
class TMessageBoxF : public TSkinnedDialog {
    Q_OBJECT
  public:
    explicit TMessageBoxF(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);

    // Shows the box modally; returns 1 (OK), 6 (Yes), 7 (No) or 2 (Cancel). defaultNo: Enter
    // answers No, for questions whose yes the user must choose on purpose.
    int ShowMessageBox(const QString& title, const QString& text, int kind, bool defaultNo = false);
    // Prepares the box for a kind without showing it (what ShowMessageBox shows).
    void Prepare(const QString& title, const QString& text, int kind, bool defaultNo = false);

  private:
    QLabel* message_;
    TCorvanePanel* okPanel_;
    TCorvanePanel* questionPanel_;
    TCvBitmapButton* cancel_;
};
