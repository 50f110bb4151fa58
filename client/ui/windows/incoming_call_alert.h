#pragma once

#include <QMap>
#include <QObject>

class QDBusConnection;
class TDesktopNotifications;
class TPhoneLine;
class TPhoneLines;
class TRingovaMainF;
class TSkinnedPhoneVariables;

// Tells someone whose main window is hidden or minimised that a call rings: a desktop
// notification with Accept and Reject that act on that call, or the tray icon's message
// when no notification server runs. The notice goes away when the call stops ringing.
// UI thread only; everything given must outlive this object.
class TIncomingCallAlert : public QObject {
    Q_OBJECT
  public:
    TIncomingCallAlert(TSkinnedPhoneVariables& vars, TPhoneLines& lines, TRingovaMainF& window,
                       const QDBusConnection& bus, QObject* parent = nullptr);
    ~TIncomingCallAlert() override;

    TDesktopNotifications& Notifications() const { return *notifications_; }

  signals:
    // The call went to the tray icon's message instead of a notification (shown where
    // the platform shows tray messages).
    void TrayMessageSent(const QString& text);

  private:
    void LineChanged(TPhoneLine& line);
    void ShowTrayMessage(int callId);
    QString RingingText(const TPhoneLine& line) const;
    // The line still ringing with this call; null otherwise.
    TPhoneLine* RingingLine(int callId) const;
    void ShowWindow();

    TSkinnedPhoneVariables& vars_;
    TPhoneLines& lines_;
    TRingovaMainF& window_;
    TDesktopNotifications* notifications_;
    // The call each line's notice is about.
    QMap<int, int> noticeCalls_;
};
