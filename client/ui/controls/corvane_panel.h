#pragma once

#include "cv_transparent_control.h"

// A container with an optional two-pixel frame in four colours. UI thread only.
class TCorvanePanel : public TCvTransparentControl {
    Q_OBJECT
  public:
    explicit TCorvanePanel(QWidget* parent = nullptr);

    void SetFrameColors(const QColor& first, const QColor& second, const QColor& third,
                        const QColor& fourth);
    void SetBorder(bool on);
    bool Border() const { return border_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor first_, second_, third_, fourth_;
    bool border_ = false;
};
