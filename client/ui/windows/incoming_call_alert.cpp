#include "incoming_call_alert.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include "desktop_notifications.h"
#include "phone_lines.h"
#include "ringova_main_form.h"
#include "skinned_phone_variables.h"

TIncomingCallAlert::TIncomingCallAlert(TSkinnedPhoneVariables& vars, TPhoneLines& lines,
                                       TRingovaMainF& window, const QDBusConnection& bus,
                                       QObject* parent)
    : QObject(parent),
      vars_(vars),
      lines_(lines),
      window_(window),
      notifications_(new TDesktopNotifications(bus, this)) {
    for (int i = 0; i < TPhoneLines::kCount; ++i) {
        TPhoneLine& line = lines_.Line(i);
        connect(&line, &TPhoneLine::StateChanged, this, [this, &line] { LineChanged(line); });
    }
    connect(notifications_, &TDesktopNotifications::AnswerRequested, this, [this](int callId) {
        TPhoneLine* line = RingingLine(callId);
        if (line == nullptr) return;
        lines_.SelectLine(*line);
        line->Accept();
        // The call's controls are in the window.
        ShowWindow();
    });
    connect(notifications_, &TDesktopNotifications::RejectRequested, this, [this](int callId) {
        if (TPhoneLine* line = RingingLine(callId)) line->Hangup();
    });
    connect(notifications_, &TDesktopNotifications::Unavailable, this,
            &TIncomingCallAlert::ShowTrayMessage);
    connect(window_.TrayIcon(), &QSystemTrayIcon::messageClicked, this,
            &TIncomingCallAlert::ShowWindow);
}

TIncomingCallAlert::~TIncomingCallAlert() = default;

void TIncomingCallAlert::LineChanged(TPhoneLine& line) {
    const int index = line.Index();
    const bool ringing = line.State() == lsRinging || line.State() == lsEarlyMedia;
    if (!ringing) {
        if (noticeCalls_.contains(index)) notifications_->Withdraw(noticeCalls_.take(index));
        return;
    }
    const bool unseen = !window_.isVisible() || window_.isMinimized();
    if (line.State() != lsRinging || !unseen || noticeCalls_.contains(index)) return;
    noticeCalls_.insert(index, line.CallId);
    notifications_->ShowIncomingCall(
        line.CallId, {RingingText(line),
                      TTextSource::Subst(1, line.RemoteNumber,
                                         vars_.Texts().GetText(QStringLiteral("main_caller"))),
                      vars_.Texts().GetText(QStringLiteral("button_accept_caption")),
                      vars_.Texts().GetText(QStringLiteral("button_reject_caption"))});
}

QString TIncomingCallAlert::RingingText(const TPhoneLine& line) const {
    return TTextSource::Subst(
        2, line.RemoteNumber,
        TTextSource::Subst(1, QString::number(line.Index() + 1),
                           vars_.Texts().GetText(QStringLiteral("main_ringing"))));
}

TPhoneLine* TIncomingCallAlert::RingingLine(int callId) const {
    TPhoneLine* line = lines_.FindLineByCall(callId);
    if (line == nullptr || (line->State() != lsRinging && line->State() != lsEarlyMedia))
        return nullptr;
    return line;
}

void TIncomingCallAlert::ShowTrayMessage(int callId) {
    const TPhoneLine* line = RingingLine(callId);
    if (line == nullptr) return;
    const QString text = RingingText(*line);
    if (QSystemTrayIcon::supportsMessages())
        window_.TrayIcon()->showMessage(QApplication::applicationDisplayName(), text);
    emit TrayMessageSent(text);
}

void TIncomingCallAlert::ShowWindow() {
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
}
