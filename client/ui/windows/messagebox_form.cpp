#include "messagebox_form.h"

#include <QLabel>

#include "corvane_panel.h"
#include "cv_bitmap_button.h"

namespace {
constexpr int kClientWidth = 371;
constexpr int kClientHeight = 82;
constexpr QRect kMessageRect(5, 4, 361, 37);
constexpr int kBottomPanelHeight = 37;
}  // namespace

TMessageBoxF::TMessageBoxF(TSkinnedPhoneVariables& vars, QWidget* parent)
    : TSkinnedDialog(vars, QStringLiteral("messagebox"), parent),
      message_(new QLabel(Body())),
      okPanel_(AddBottomPanel()),
      questionPanel_(AddBottomPanel()) {
    // Messages may quote names from files and links; markup in them is shown, not obeyed.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    message_->setGeometry(kMessageRect);
    AddButton(okPanel_, QStringLiteral("btn_ok"), mrOk);
    AddButton(questionPanel_, QStringLiteral("btn_yes"), mrYes);
    AddButton(questionPanel_, QStringLiteral("btn_no"), mrNo);
    cancel_ = AddButton(questionPanel_, QStringLiteral("btn_cancel"), mrCancel);
    Arrange(kClientWidth, kClientHeight - kBottomPanelHeight);
    ApplySkin();
}

void TMessageBoxF::Prepare(const QString& title, const QString& text, int kind, bool defaultNo) {
    setWindowTitle(title);
    message_->setText(text);
    okPanel_->setHidden(kind == 1 || kind == 2);
    questionPanel_->setHidden(!(kind == 1 || kind == 2));
    cancel_->setHidden(kind != 2);
    switch (kind) {
        case 1:
            SetKeyResults(defaultNo ? mrNo : mrYes, mrNo);
            break;
        case 2:
            SetKeyResults(defaultNo ? mrNo : mrYes, mrCancel);
            break;
        default:
            SetKeyResults(mrOk, mrOk);
            break;
    }
    Arrange(kClientWidth, kClientHeight - kBottomPanelHeight);
}

int TMessageBoxF::ShowMessageBox(const QString& title, const QString& text, int kind,
                                 bool defaultNo) {
    Prepare(title, text, kind, defaultNo);
    return Execute();
}
