#include "new_account_form.h"

#include <QLabel>
#include <QLineEdit>

#include "corvane_panel.h"

namespace {
constexpr int kClientWidth = 300;
constexpr int kBodyHeight = 48;
constexpr QRect kLabelRect(10, 15, 60, 18);
constexpr QRect kEditRect(75, 13, 213, 22);
}  // namespace

TNewAccountF::TNewAccountF(TSkinnedPhoneVariables& vars, QWidget* parent)
    : TSkinnedDialog(vars, QStringLiteral("new_account"), parent), name_(new QLineEdit(Body())) {
    setWindowTitle(Text(QStringLiteral("new_account_caption")));
    auto* label = new QLabel(Text(QStringLiteral("new_account_name")), Body());
    label->setGeometry(kLabelRect);
    label->setBuddy(name_);
    name_->setGeometry(kEditRect);
    name_->setMaxLength(kMaxNameLength);
    TCorvanePanel* bottom = AddBottomPanel();
    AddButton(bottom, QStringLiteral("btn_ok"), mrOk);
    AddButton(bottom, QStringLiteral("btn_cancel"), mrCancel);
    SetKeyResults(mrOk, mrCancel);
    Arrange(kClientWidth, kBodyHeight);
    ApplySkin();
    name_->setFocus();
}

QString TNewAccountF::Name() const {
    return name_->text();
}
