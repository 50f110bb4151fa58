#pragma once

#include "line_question_dialog.h"

// Asks for the number the current call is handed to. UI thread only.
class TTransferF : public TLineQuestionDialog {
    Q_OBJECT
  public:
    explicit TTransferF(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);

    // Starts empty and asks modally: mrOk or mrCancel.
    int Ask();
    // What was typed, without surrounding spaces.
    QString Number() const;
    QLineEdit* NumberE() const { return Edit(); }
};
