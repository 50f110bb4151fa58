#include "skinned_dialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "corvane_panel.h"
#include "cv_bitmap_button.h"
#include "skinned_phone_variables.h"

namespace {
constexpr QSize kButtonSize(75, 25);
constexpr int kButtonGap = 8;
constexpr int kBottomPanelHeight = 37;
}  // namespace

TSkinnedDialog::TSkinnedDialog(TSkinnedPhoneVariables& vars, const QString& formName,
                               QWidget* parent)
    : TCorvaneForm(parent),
      vars_(vars),
      formName_(formName),
      body_(new TCorvanePanel(ClientArea())) {
    SetBorderStyle(bsSingle);
    parts_.body = body_;
}

TCorvanePanel* TSkinnedDialog::AddBottomPanel() {
    auto* panel = new TCorvanePanel(ClientArea());
    parts_.bottomPanels.append(panel);
    return panel;
}

TCvBitmapButton* TSkinnedDialog::AddButton(TCorvanePanel* panel, const QString& skinEntry,
                                           int result) {
    auto* button = new TCvBitmapButton(panel);
    button->resize(kButtonSize);
    connect(button, &TCvBitmapButton::Click, this, [this, result] { done(result); });
    parts_.buttons.append({button, skinEntry});
    return button;
}

void TSkinnedDialog::SetKeyResults(int enterResult, int escResult) {
    enterResult_ = enterResult;
    escResult_ = escResult;
}

void TSkinnedDialog::Arrange(int clientWidth, int bodyHeight) {
    int bottomHeight = 0;
    for (TCorvanePanel* panel : parts_.bottomPanels) {
        if (!panel->isHidden()) bottomHeight = kBottomPanelHeight;
    }
    SetClientSize({clientWidth, bodyHeight + bottomHeight});
    body_->setGeometry(0, 0, clientWidth, bodyHeight);
    for (TCorvanePanel* panel : parts_.bottomPanels) {
        panel->setGeometry(0, bodyHeight, clientWidth, kBottomPanelHeight);
        QList<TCvBitmapButton*> shown;
        for (auto* button :
             panel->findChildren<TCvBitmapButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!button->isHidden()) shown.append(button);
        }
        const int total =
            static_cast<int>(shown.size()) * (kButtonSize.width() + kButtonGap) - kButtonGap;
        int x = (clientWidth - total) / 2;
        for (TCvBitmapButton* button : shown) {
            button->move(x, (kBottomPanelHeight - kButtonSize.height()) / 2);
            x += kButtonSize.width() + kButtonGap;
        }
    }
}

void TSkinnedDialog::ApplySkin() {
    vars_.Skin().ApplyDialogSkin(formName_, *this, parts_);
}

QString TSkinnedDialog::Text(const QString& key) const {
    return vars_.Skin().GetText(key);
}

int TSkinnedDialog::Execute() {
    SetTopmost(vars_.AlwaysOnTop);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    return exec();
}

void TSkinnedDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            done(enterResult_);
            break;
        case Qt::Key_Escape:
            done(escResult_);
            break;
        default:
            TCorvaneForm::keyPressEvent(event);
    }
}

void TSkinnedDialog::reject() {
    done(escResult_);
}
