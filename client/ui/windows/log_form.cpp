#include "log_form.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "corvane_panel.h"
#include "skinned_phone_variables.h"

namespace {
constexpr int kClientWidth = 460;
constexpr int kBodyHeight = 260;
constexpr int kMargin = 6;
}  // namespace

TLogF::TLogF(TSkinnedPhoneVariables& vars, QWidget* parent)
    : TSkinnedDialog(vars, QStringLiteral("log"), parent), memo_(new QPlainTextEdit(Body())) {
    setWindowTitle(Text(QStringLiteral("log_caption")));
    setModal(false);
    memo_->setReadOnly(true);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(memo_);
    auto* close = AddButton(AddBottomPanel(), QStringLiteral("btn_close"), mrOk);
    disconnect(close, nullptr, this, nullptr);
    connect(close, &TCvBitmapButton::Click, this, &QWidget::hide);
    SetKeyResults(mrOk, mrOk);
    Arrange(kClientWidth, kBodyHeight);
    ApplySkin();
}

void TLogF::ShowLog() {
    SetTopmost(vars_.AlwaysOnTop);
    show();
    raise();
    activateWindow();
}
