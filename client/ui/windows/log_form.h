#pragma once

#include "skinned_dialog.h"

class QPlainTextEdit;

// The log window: the log system's lines in a read-only memo over a Close button.
// Closing only hides it. UI thread only.
class TLogF : public TSkinnedDialog {
    Q_OBJECT
  public:
    explicit TLogF(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);

    QPlainTextEdit* Memo() const { return memo_; }
    // Shows the window in front, topmost exactly when always_on_top is on.
    void ShowLog();

  private:
    QPlainTextEdit* memo_;
};
