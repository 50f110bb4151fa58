#pragma once

#include <QObject>
#include <memory>

class QDBusConnection;
class TAlwaysOnTop;
class TCallControl;
class TCompanionDock;
class TDialBoxMenu;
class TDTMFF;
class TIncomingCallAlert;
class TIncomingCallReactions;
class TPhoneLines;
class TRingovaMainF;
class TSkinnedPhoneVariables;

// The windows and menus that serve calls beside the main window: the DTMF pad (shown and
// hidden by its button, docked beside the main window, hidden with it), the incoming-call
// dialogs, the incoming-call notice, the dial box's menu and the always-on-top setting.
// UI thread only; everything given must outlive this object.
class TCallCompanions : public QObject {
    Q_OBJECT
  public:
    TCallCompanions(TSkinnedPhoneVariables& vars, TRingovaMainF& window, TPhoneLines& lines,
                    TCallControl& calls, TCompanionDock& dock,
                    const QDBusConnection& notificationBus);
    ~TCallCompanions() override;

    TDTMFF& DtmfPad() const { return *pad_; }
    TIncomingCallReactions& Reactions() const { return *reactions_; }
    TIncomingCallAlert& Alert() const { return *alert_; }
    // Null when the skin has no dial box.
    TDialBoxMenu* DialBoxMenu() const { return dialBoxMenu_; }
    TAlwaysOnTop& AlwaysOnTop() const { return *alwaysOnTop_; }

    // Shows the pad when hidden, hides it when shown.
    void ToggleDtmfPad();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TSkinnedPhoneVariables& vars_;
    TRingovaMainF& window_;
    TCompanionDock& dock_;
    std::unique_ptr<TDTMFF> pad_;
    std::unique_ptr<TIncomingCallReactions> reactions_;
    TIncomingCallAlert* alert_;
    TDialBoxMenu* dialBoxMenu_ = nullptr;
    TAlwaysOnTop* alwaysOnTop_;
    // Whether the pad is to be shown while the main window is.
    bool padWanted_ = false;
};
