#include "always_on_top.h"

#include <QAction>
#include <QMenu>

#include "corvane_form.h"
#include "skinned_phone_variables.h"

TAlwaysOnTop::TAlwaysOnTop(TSkinnedPhoneVariables& vars, QMenu& menu, QAction* before,
                           QObject* parent)
    : QObject(parent), vars_(vars), action_(new QAction(&menu)) {
    action_->setText(vars_.Skin().GetText(QStringLiteral("main_menu_always_on_top")));
    action_->setCheckable(true);
    action_->setChecked(vars_.AlwaysOnTop);
    menu.insertAction(before, action_);
    connect(action_, &QAction::toggled, this, &TAlwaysOnTop::Set);
}

void TAlwaysOnTop::AddWindow(TCorvaneForm& window) {
    windows_.append(&window);
    window.SetTopmost(vars_.AlwaysOnTop);
}

void TAlwaysOnTop::Set(bool on) {
    vars_.AlwaysOnTop = on;
    const QSignalBlocker quiet(action_);
    action_->setChecked(on);
    Apply();
}

void TAlwaysOnTop::Apply() {
    for (const QPointer<TCorvaneForm>& window : std::as_const(windows_)) {
        if (window == nullptr) continue;
        // Changing the flag re-creates the native window; keep it where it was.
        const QRect geometry = window->geometry();
        window->SetTopmost(vars_.AlwaysOnTop);
        window->setGeometry(geometry);
    }
}
