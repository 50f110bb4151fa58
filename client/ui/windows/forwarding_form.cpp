#include "forwarding_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "corvane_group_box.h"
#include "corvane_panel.h"
#include "cv_bitmap_button.h"
#include "skinned_phone_variables.h"

namespace {
constexpr int kClientWidth = 330;
constexpr int kBodyHeight = 220;
constexpr int kMargin = 10;
constexpr int kTargetGroupHeight = 56;
constexpr int kMaxTargetLength = 100;
}  // namespace

TForwardingF::TForwardingF(TSkinnedPhoneVariables& vars, QWidget* parent)
    : TSkinnedDialog(vars, QStringLiteral("forwarding"), parent) {
    setWindowTitle(Text(QStringLiteral("forwarding_caption")));
    const char* keys[] = {"forwarding_instant_forwarding", "forwarding_after_forwarding",
                          "forwarding_instant_autoanswer", "forwarding_after_autoanswer"};
    auto* grid = new QGridLayout;
    for (int mode = 0; mode < 4; ++mode) {
        modes_[mode] = new QRadioButton(Text(QString::fromLatin1(keys[mode])).trimmed(), Body());
        grid->addWidget(modes_[mode], mode, 0);
        connect(modes_[mode], &QRadioButton::clicked, this, [this, mode] { ApplyMode(mode); });
    }
    ForwardSeconds = new QSpinBox(Body());
    AnswerSeconds = new QSpinBox(Body());
    for (QSpinBox* seconds : {ForwardSeconds, AnswerSeconds})
        seconds->setRange(kMinSeconds, kMaxSeconds);
    grid->addWidget(ForwardSeconds, kForwardAfter, 1);
    grid->addWidget(AnswerSeconds, kAnswerAfter, 1);
    PlaySound = new QCheckBox(Text(QStringLiteral("forwarding_sound")), Body());
    grid->addWidget(PlaySound, 4, 0, 1, 2);

    targetGroup_ = new TCorvaneGroupBox(Body());
    targetGroup_->SetCaption(Text(QStringLiteral("forwarding_target")));
    targetGroup_->setFixedHeight(kTargetGroupHeight);
    Target = new QComboBox(targetGroup_);
    Target->setEditable(true);
    Target->lineEdit()->setMaxLength(kMaxTargetLength);
    auto* targetLayout = new QVBoxLayout(targetGroup_);
    targetLayout->setContentsMargins(kMargin, kMargin + 8, kMargin, kMargin);
    targetLayout->addWidget(Target);
    connect(Target, &QComboBox::editTextChanged, this,
            [this](const QString& text) { OkB->setEnabled(!text.isEmpty()); });

    auto* body = new QVBoxLayout(Body());
    body->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    body->addLayout(grid);
    body->addWidget(targetGroup_);
    TCorvanePanel* bottom = AddBottomPanel();
    OkB = AddButton(bottom, QStringLiteral("btn_ok"), mrOk);
    AddButton(bottom, QStringLiteral("btn_cancel"), mrCancel);
    SetKeyResults(mrOk, mrCancel);
    Arrange(kClientWidth, kBodyHeight);
    ApplySkin();
}

int TForwardingF::CheckedMode() const {
    for (int mode = 0; mode < 4; ++mode) {
        if (modes_[mode]->isChecked()) return mode;
    }
    return kInstantForward;
}

void TForwardingF::ApplyMode(int mode) {
    ForwardSeconds->setEnabled(mode == kForwardAfter);
    AnswerSeconds->setEnabled(mode == kAnswerAfter);
    targetGroup_->setEnabled(mode == kInstantForward || mode == kForwardAfter);
    const bool forwarding = mode == kInstantForward || mode == kForwardAfter;
    OkB->setEnabled(!forwarding || !TargetText().isEmpty());
}

QString TForwardingF::TargetText() const {
    return Target->currentText();
}

void TForwardingF::Load() {
    const int mode = std::clamp(vars_.ForwardMode, 0, 3);
    modes_[mode]->setChecked(true);
    {
        const QSignalBlocker quiet(Target);
        Target->clear();
        for (const TAddress& entry : vars_.AddressBook)
            Target->addItem(entry.DisplayName(), entry.Phone);
        const int stored =
            vars_.ForwardTarget.isEmpty() ? -1 : Target->findData(vars_.ForwardTarget);
        Target->setCurrentIndex(stored);
        if (stored < 0) Target->setEditText(vars_.ForwardTarget);
    }
    ForwardSeconds->setValue(vars_.ForwardSeconds);
    AnswerSeconds->setValue(vars_.AutoAnswerSeconds);
    PlaySound->setChecked(vars_.PlaySoundOnAutoAnswer);
    ApplyMode(mode);
    OkB->setEnabled(!vars_.ForwardTarget.isEmpty() || mode == kInstantAnswer ||
                    mode == kAnswerAfter);
}

void TForwardingF::Store() {
    vars_.ForwardMode = CheckedMode();
    vars_.ForwardSeconds = ForwardSeconds->value();
    vars_.AutoAnswerSeconds = AnswerSeconds->value();
    vars_.PlaySoundOnAutoAnswer = PlaySound->isChecked();
    // An entry chosen from the list stands for its number; anything else is the number.
    const int index = Target->currentIndex();
    const bool listEntry = index >= 0 && Target->itemText(index) == TargetText();
    vars_.ForwardTarget = listEntry ? Target->itemData(index).toString() : TargetText().trimmed();
}

int TForwardingF::ShowForwarding() {
    Load();
    const int result = Execute();
    if (result == mrOk) Store();
    return result;
}

void TForwardingF::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !OkB->isEnabled()) return;
    TSkinnedDialog::keyPressEvent(event);
}
