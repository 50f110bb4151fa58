#include "call_companions.h"

#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include "always_on_top.h"
#include "call_control.h"
#include "cv_bitmap_button.h"
#include "dial_box_menu.h"
#include "dtmf_form.h"
#include "incoming_call_alert.h"
#include "incoming_call_reactions.h"
#include "ringova_main_form.h"
#include "skinned_phone_variables.h"

TCallCompanions::TCallCompanions(TSkinnedPhoneVariables& vars, TRingovaMainF& window,
                                 TPhoneLines& lines, TCallControl& calls,
                                 const QDBusConnection& notificationBus)
    : QObject(&window),
      vars_(vars),
      window_(window),
      pad_(std::make_unique<TDTMFF>(vars, lines)),
      reactions_(std::make_unique<TIncomingCallReactions>(vars, lines)),
      alert_(new TIncomingCallAlert(vars, lines, window, notificationBus, this)),
      // The entry goes above Exit.
      alwaysOnTop_(new TAlwaysOnTop(
          vars, *window.TrayMenu(),
          window.TrayMenu()->actions().value(window.TrayMenu()->actions().size() - 1), this)) {
    calls.AddKeyWindow(pad_.get());
    connect(&calls, &TCallControl::DtmfKeySent, pad_.get(), &TDTMFF::FlashDigit);
    if (auto* show = vars_.Skin().FindSkinControl<TCvBitmapButton>(QStringLiteral("SkinShowDTMFB")))
        connect(show, &TCvBitmapButton::Click, this, &TCallCompanions::ToggleDtmfPad);
    if (auto* dialBox = vars_.Skin().FindSkinControl<QComboBox>(QStringLiteral("SkinExtensionC")))
        dialBoxMenu_ = new TDialBoxMenu(vars_, *dialBox, lines, calls);
    alwaysOnTop_->AddWindow(window_);
    alwaysOnTop_->AddWindow(*pad_);
    window_.installEventFilter(this);
}

TCallCompanions::~TCallCompanions() = default;

void TCallCompanions::ToggleDtmfPad() {
    padWanted_ = !pad_->isVisible();
    if (!padWanted_) {
        pad_->hide();
        return;
    }
    Dock();
    alwaysOnTop_->Apply();
    pad_->ShowPad();
    window_.activateWindow();
}

void TCallCompanions::Dock() {
    const QRect main = window_.frameGeometry();
    const int width = pad_->frameGeometry().width();
    if (vars_.LayoutStyle != 0) {
        pad_->move(main.left() - width, main.top() + kDockTopOffset);
        return;
    }
    // Left of the window unless the screen's edge is in the way.
    const QScreen* screen =
        window_.screen() != nullptr ? window_.screen() : QGuiApplication::primaryScreen();
    const int screenLeft = screen != nullptr ? screen->availableGeometry().left() : 0;
    const int left = main.left() - screenLeft < width ? main.right() + 1 : main.left() - width;
    pad_->move(left, window_.geometry().top());
}

bool TCallCompanions::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) return false;
    switch (event->type()) {
        case QEvent::Move:
            if (pad_->isVisible()) Dock();
            break;
        case QEvent::Hide:
            pad_->hide();
            break;
        case QEvent::Show:
            if (padWanted_) {
                Dock();
                pad_->ShowPad();
            }
            break;
        default:
            break;
    }
    return false;
}
