#include "incoming_call_reaction_form.h"

#include <QLabel>

#include "corvane_group_box.h"
#include "corvane_panel.h"

namespace {
constexpr int kClientWidth = 300;
constexpr int kBodyHeight = 62;
constexpr QRect kGroupRect(8, 4, 284, 52);
constexpr QRect kCallerRect(10, 20, 264, 22);
}  // namespace

TIncomingCallReactionF::TIncomingCallReactionF(TSkinnedPhoneVariables& vars, QWidget* parent)
    : TSkinnedDialog(vars, QStringLiteral("incoming_call_reaction"), parent) {
    setWindowTitle(Text(QStringLiteral("incoming_call_caption")));
    auto* group = new TCorvaneGroupBox(Body());
    group->setGeometry(kGroupRect);
    group->SetCaption(Text(QStringLiteral("incoming_call_caller")));
    caller_ = new QLabel(group);
    caller_->setGeometry(kCallerRect);
    caller_->setAlignment(Qt::AlignCenter);
    caller_->setTextFormat(Qt::PlainText);
    QFont emphasis = caller_->font();
    emphasis.setBold(true);
    caller_->setFont(emphasis);
    TCorvanePanel* bottom = AddBottomPanel();
    AddButton(bottom, QStringLiteral("btn_accept"), mrAccept);
    AddButton(bottom, QStringLiteral("btn_reject"), mrReject);
    AddButton(bottom, QStringLiteral("btn_ignore"), mrIgnore);
    SetKeyResults(mrAccept, mrIgnore);
    Arrange(kClientWidth, kBodyHeight);
    ApplySkin();
}

int TIncomingCallReactionF::Ask(const QString& caller) {
    caller_->setText(caller);
    return Execute();
}

QString TIncomingCallReactionF::Caller() const {
    return caller_->text();
}
