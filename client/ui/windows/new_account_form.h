#pragma once

#include "skinned_dialog.h"

class QLineEdit;

// Asks for the name of a new account. Enter is OK (1), Esc is Cancel (2).
// UI thread only.
class TNewAccountF : public TSkinnedDialog {
    Q_OBJECT
  public:
    static constexpr int kMaxNameLength = 100;

    explicit TNewAccountF(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);

    QLineEdit* NameEdit() const { return name_; }
    QString Name() const;

  private:
    QLineEdit* name_;
};
