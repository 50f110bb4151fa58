#include "line_question_dialog.h"

#include <QLabel>
#include <QLineEdit>

#include "corvane_panel.h"

namespace {
constexpr int kClientWidth = 300;
constexpr int kBodyHeight = 48;
constexpr QRect kLabelRect(10, 15, 60, 18);
constexpr QRect kEditRect(75, 13, 213, 22);
}  // namespace

TLineQuestionDialog::TLineQuestionDialog(TSkinnedPhoneVariables& vars, const QString& formName,
                                         const QString& captionKey, const QString& labelKey,
                                         QWidget* parent)
    : TSkinnedDialog(vars, formName, parent), edit_(new QLineEdit(Body())) {
    setWindowTitle(Text(captionKey));
    auto* label = new QLabel(Text(labelKey), Body());
    label->setGeometry(kLabelRect);
    label->setBuddy(edit_);
    edit_->setGeometry(kEditRect);
    edit_->setMaxLength(kMaxLength);
    TCorvanePanel* bottom = AddBottomPanel();
    AddButton(bottom, QStringLiteral("btn_ok"), mrOk);
    AddButton(bottom, QStringLiteral("btn_cancel"), mrCancel);
    SetKeyResults(mrOk, mrCancel);
    Arrange(kClientWidth, kBodyHeight);
    ApplySkin();
    edit_->setFocus();
}
