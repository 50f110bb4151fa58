#include "hints_form.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "corvane_panel.h"
#include "cv_bitmap_button.h"
#include "hints_file.h"
#include "skinned_phone_variables.h"

namespace {
constexpr int kBodyHeight = 110;
constexpr int kMargin = 6;
}  // namespace

THintsF::THintsF(TSkinnedPhoneVariables& vars, QWidget& anchor, QWidget* parent)
    : TSkinnedDialog(vars, QStringLiteral("hints"), parent),
      anchor_(anchor),
      text_(new QPlainTextEdit(Body())),
      stop_(new QCheckBox(QStringLiteral("Don't show hints any more"), Body())) {
    setWindowTitle(QStringLiteral("Hints"));
    setModal(false);
    text_->setReadOnly(true);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(text_);
    layout->addWidget(stop_);
    connect(stop_, &QCheckBox::toggled, this, [this](bool stop) { vars_.ShowHints = !stop; });

    TCorvanePanel* bottom = AddBottomPanel();
    TCvBitmapButton* previous = AddButton(bottom, QStringLiteral("btn_previous"), mrOk);
    TCvBitmapButton* next = AddButton(bottom, QStringLiteral("btn_next"), mrOk);
    for (TCvBitmapButton* button : {previous, next}) disconnect(button, nullptr, this, nullptr);
    connect(previous, &TCvBitmapButton::Click, this, &THintsF::Previous);
    connect(next, &TCvBitmapButton::Click, this, &THintsF::Next);
    SetKeyResults(mrCancel, mrCancel);
    Arrange(anchor_.width(), kBodyHeight);
    ApplySkin();

    closeTimer_.setInterval(kCloseAfterMs);
    closeTimer_.setSingleShot(true);
    connect(&closeTimer_, &QTimer::timeout, this, &QWidget::hide);
}

bool THintsF::LoadHints(const QString& path) {
    const THintsFile::LoadResult result = THintsFile::Load(path, vars_.Hints);
    if (!result.Error.isEmpty()) {
        vars_.LogSystem.Log(
            QStringLiteral("%1: %2; %3 hints read").arg(path, result.Error).arg(vars_.Hints.size()),
            0);
        emit ErrorMessage(QStringLiteral("Error"),
                          QStringLiteral("Error loading hints file. Error : ") + result.Error);
    }
    return result.Found;
}

QPoint THintsF::Placement(const THint& hint, const QRect& anchor, int hintHeight) {
    if (hint.Left == 0 && hint.Top == 0) return {anchor.left(), anchor.top() + anchor.height()};
    return {anchor.left() + hint.Left, anchor.top() + hint.Top - hintHeight};
}

void THintsF::ShowHintByName(const QString& name) {
    const auto& hints = vars_.Hints;
    for (size_t i = 0; i < hints.size(); ++i) {
        if (hints[i].Name != name) continue;
        current_ = static_cast<int>(i);
        const QSignalBlocker quiet(stop_);
        stop_->setChecked(!vars_.ShowHints);
        ShowCurrent();
        SetTopmost(vars_.AlwaysOnTop);
        show();
        raise();
        closeTimer_.start();
        return;
    }
}

void THintsF::ShowCurrent() {
    const THint& hint = vars_.Hints[static_cast<size_t>(current_)];
    // The text area shows line breaks as LF.
    text_->setPlainText(QString(hint.Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    resize(anchor_.frameGeometry().width(), height());
    move(Placement(hint, anchor_.frameGeometry(), frameGeometry().height()));
}

void THintsF::Next() {
    if (vars_.Hints.empty()) return;
    current_ = (current_ + 1) % static_cast<int>(vars_.Hints.size());
    ShowCurrent();
    closeTimer_.stop();
}

void THintsF::Previous() {
    if (vars_.Hints.empty()) return;
    const int count = static_cast<int>(vars_.Hints.size());
    current_ = (current_ - 1 + count) % count;
    ShowCurrent();
    closeTimer_.stop();
}
