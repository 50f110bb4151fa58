#include "transfer_form.h"

#include <QLabel>
#include <QLineEdit>

#include "corvane_panel.h"

namespace {
constexpr int kClientWidth = 260;
constexpr int kBodyHeight = 44;
constexpr QRect kLabelRect(10, 12, 60, 21);
constexpr QRect kNumberRect(72, 12, 178, 21);
}  // namespace

TTransferF::TTransferF(TSkinnedPhoneVariables& vars, QWidget* parent)
    : TSkinnedDialog(vars, QStringLiteral("transfer"), parent) {
    setWindowTitle(Text(QStringLiteral("transfer_caption")));
    auto* label = new QLabel(Text(QStringLiteral("transfer_number")), Body());
    label->setGeometry(kLabelRect);
    number_ = new QLineEdit(Body());
    number_->setGeometry(kNumberRect);
    number_->setMaxLength(kMaxNumberLength);
    label->setBuddy(number_);
    TCorvanePanel* bottom = AddBottomPanel();
    AddButton(bottom, QStringLiteral("btn_ok"), mrOk);
    AddButton(bottom, QStringLiteral("btn_cancel"), mrCancel);
    SetKeyResults(mrOk, mrCancel);
    Arrange(kClientWidth, kBodyHeight);
    ApplySkin();
}

int TTransferF::Ask() {
    number_->clear();
    number_->setFocus();
    return Execute();
}

QString TTransferF::Number() const {
    return number_->text().trimmed();
}
