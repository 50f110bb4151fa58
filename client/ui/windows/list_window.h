#pragma once

#include "skinned_dialog.h"

// A window around a list whose Dial button calls the selected row back: Enter dials while
// Dial is enabled, Esc hides the window, and showing it brings it to the front, topmost
// exactly when always_on_top is on. UI thread only.
class TListWindow : public TSkinnedDialog {
    Q_OBJECT
  public:
    TListWindow(TSkinnedPhoneVariables& vars, const QString& formName, QWidget* parent = nullptr);

    void ShowWindow();
    virtual void Dial() = 0;

  protected:
    virtual bool CanDial() const = 0;
    void keyPressEvent(QKeyEvent* event) override;
};
