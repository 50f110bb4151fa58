#pragma once

#include "cv_captioned_control.h"

// A check box drawn on the transparent/gradient background. UI thread only.
class TCorvaneCheckBox : public TCvCaptionedControl {
    Q_OBJECT
  public:
    enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

    explicit TCorvaneCheckBox(QWidget* parent = nullptr);

    void SetState(TCheckBoxState state);
    TCheckBoxState State() const { return state_; }
    void SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }
    bool Checked() const { return state_ == cbChecked; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Toggle();

    TCheckBoxState state_ = cbUnchecked;
};
