#pragma once

#include "cv_captioned_control.h"

// A radio button; checking it unchecks the others of its group on the same parent.
// UI thread only.
class TCorvaneRadioButton : public TCvCaptionedControl {
    Q_OBJECT
  public:
    explicit TCorvaneRadioButton(QWidget* parent = nullptr);

    void SetChecked(bool checked);
    bool Checked() const { return checked_; }
    void SetGroupIndex(int group) { group_ = group; }
    int GroupIndex() const { return group_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool checked_ = false;
    bool held_ = false;
    int group_ = 0;
};
