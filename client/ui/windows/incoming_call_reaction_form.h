#pragma once

#include "skinned_dialog.h"

class QLabel;

// The question a ringing line asks: accept the call, reject it, or ignore it and let it
// ring. One per line. UI thread only.
class TIncomingCallReactionF : public TSkinnedDialog {
    Q_OBJECT
  public:
    static constexpr int mrAccept = 1;
    static constexpr int mrIgnore = 2;
    static constexpr int mrReject = 3;

    explicit TIncomingCallReactionF(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);

    // Shows the caller and asks modally; mrAccept, mrReject or mrIgnore (also when the
    // dialog is closed from outside).
    int Ask(const QString& caller);
    QString Caller() const;

  private:
    QLabel* caller_;
};
