#include "call_companions.h"

#include <QComboBox>
#include <QEvent>
#include <QMenu>

#include "always_on_top.h"
#include "call_control.h"
#include "companion_dock.h"
#include "cv_bitmap_button.h"
#include "dial_box_menu.h"
#include "dtmf_form.h"
#include "incoming_call_alert.h"
#include "incoming_call_reactions.h"
#include "ringova_main_form.h"
#include "skinned_phone_variables.h"

TCallCompanions::TCallCompanions(TSkinnedPhoneVariables& vars, TRingovaMainF& window,
                                 TPhoneLines& lines, TCallControl& calls, TCompanionDock& dock,
                                 const QDBusConnection& notificationBus)
    : QObject(&window),
      vars_(vars),
      window_(window),
      dock_(dock),
      pad_(std::make_unique<TDTMFF>(vars, lines)),
      reactions_(std::make_unique<TIncomingCallReactions>(vars, lines)),
      alert_(new TIncomingCallAlert(vars, lines, window, notificationBus, this)),
      // The entry goes above Exit.
      alwaysOnTop_(new TAlwaysOnTop(
          vars, *window.TrayMenu(),
          window.TrayMenu()->actions().value(window.TrayMenu()->actions().size() - 1), this)) {
    calls.AddKeyWindow(pad_.get());
    dock_.SetPad(pad_.get());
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
    alwaysOnTop_->Apply();
    pad_->ShowPad();
    dock_.Dock();
    window_.activateWindow();
}

bool TCallCompanions::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) return false;
    if (event->type() == QEvent::Hide) {
        pad_->hide();
    } else if (event->type() == QEvent::Show && padWanted_) {
        pad_->ShowPad();
        dock_.Dock();
    }
    return false;
}
