#pragma once

#include "cv_transparent_control.h"

// A check box drawn on the transparent/gradient background. UI thread only.
class TCorvaneCheckBox : public TCvTransparentControl {
    Q_OBJECT
  public:
    enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

    explicit TCorvaneCheckBox(QWidget* parent = nullptr);

    void SetState(TCheckBoxState state);
    TCheckBoxState State() const { return state_; }
    void SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }
    bool Checked() const { return state_ == cbChecked; }
    void SetCaption(const QString& caption);
    void SetFontColor(const QColor& color);

  signals:
    void Click();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Toggle();

    TCheckBoxState state_ = cbUnchecked;
    QString caption_;
    QColor fontColor_;
};
