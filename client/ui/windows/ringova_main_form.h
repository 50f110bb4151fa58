#pragma once

#include <QList>

#include "corvane_form.h"

class QMenu;
class QSystemTrayIcon;
class TCvBitmapButton;
class TSkinnedPhoneVariables;

// The main window: shape, background and nearly every control come from the skin form
// "main"; this class finds the named controls, sets them up, places the six line buttons
// and arranges the optional panels. Closing hides it to the tray. UI thread only; the
// shared state must outlive the window.
class TRingovaMainF : public TCorvaneForm {
    Q_OBJECT
  public:
    explicit TRingovaMainF(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);

    // Builds the window from the skin: once, at start-up.
    void ApplyMainWindowSkin();
    // Creates the six line buttons in the container (the window when null) at the layout
    // style's positions, blue and captioned 1..6.
    void PlaceLines(QWidget* container, int originX, int originY, int width, int height);
    // PlaceLines with the container, origin and size the skin's main form gives.
    void PlaceLinesFromSkin();
    // Shows the optional panels by their settings and fits the window height to them
    // when the skin gives none.
    void ArrangePanels();

    // The tray menu's Options entry works only once an options dialog is connected.
    void SetOptionsAvailable(bool available);
    // The tray menu's forwarding entry is checked while forwarding or auto answer is on.
    void ShowForwardingState(bool on);
    // The voicemail and conference buttons stay off; their hints say where those live.
    void DisableAdvertisedButtons();
    // The tray icon's click: hides the shown window to the tray, or brings it back; nothing
    // during start-up or while a modal dialog is open.
    void ToggleVisible();
    // Fills the account list (name, registered mark, technology; the default account
    // selected) and sets the register button's look and state from the accounts.
    void ShowAccounts();

    // From the window's creation until the start-up sequence has ended.
    bool Starting = true;
    // Once the user chose Exit or the session ends.
    bool Closing = false;

    const QList<TCvBitmapButton*>& LineButtons() const { return lines_; }
    QMenu* TrayMenu() const { return trayMenu_; }
    QSystemTrayIcon* TrayIcon() const { return tray_; }

  signals:
    void OptionsRequested();
    void ForwardingRequested();
    void ShowLogRequested();
    void AboutRequested();
    void ExitRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void SetUpNamedControls();
    void SetUpTray();
    void SetUpAccounts();
    template <typename T>
    T* Find(const QString& name) const;

    TSkinnedPhoneVariables& vars_;
    QList<TCvBitmapButton*> lines_;
    QMenu* trayMenu_;
    QSystemTrayIcon* tray_;
    QAction* optionsAction_;
    QAction* forwardingAction_;
    QAction* logAction_;
    QAction* aboutAction_;
    QAction* exitAction_;
};
