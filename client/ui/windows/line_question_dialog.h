#pragma once

#include "skinned_dialog.h"

class QLineEdit;

// A dialog that asks for one line of text: a label beside an edit of at most
// kMaxLength characters, OK and Cancel. Enter is OK (1), Esc is Cancel (2).
// UI thread only.
class TLineQuestionDialog : public TSkinnedDialog {
    Q_OBJECT
  public:
    static constexpr int kMaxLength = 100;

    // The skin form, and the language keys of the caption and the label.
    TLineQuestionDialog(TSkinnedPhoneVariables& vars, const QString& formName,
                        const QString& captionKey, const QString& labelKey,
                        QWidget* parent = nullptr);

    QLineEdit* Edit() const { return edit_; }

  private:
    QLineEdit* edit_;
};
