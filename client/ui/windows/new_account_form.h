#pragma once

#include "line_question_dialog.h"

// Asks for the name of a new account. UI thread only.
class TNewAccountF : public TLineQuestionDialog {
    Q_OBJECT
  public:
    explicit TNewAccountF(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);

    QLineEdit* NameEdit() const { return Edit(); }
    QString Name() const;
};
