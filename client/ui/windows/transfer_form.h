#pragma once

#include "skinned_dialog.h"

class QLineEdit;

// Asks for the number the current call is handed to. UI thread only.
class TTransferF : public TSkinnedDialog {
    Q_OBJECT
  public:
    static constexpr int kMaxNumberLength = 100;

    explicit TTransferF(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);

    // Starts empty and asks modally: mrOk or mrCancel.
    int Ask();
    // What was typed, without surrounding spaces.
    QString Number() const;
    QLineEdit* NumberE() const { return number_; }

  private:
    QLineEdit* number_;
};
