#pragma once

#include <QWidget>

#include "corvane_gradient.h"

// Base of the controls that either show what lies beneath them, fill themselves with a
// gradient pattern, or fill with their colour. Qt already composes a child that does not
// fill its background over its parent, so the "transparent" look needs no cached copy.
// UI thread only.
class TCvTransparentControl : public QWidget {
    Q_OBJECT
  public:
    explicit TCvTransparentControl(QWidget* parent = nullptr);

    void SetTransparent(bool on);
    void SetGradientBackground(bool on);
    void SetColor(const QColor& color);
    TCorvaneGradient& Gradient() { return gradient_; }
    // Call after changing the gradient through Gradient().
    void GradientChanged() { update(); }

    bool Transparent() const { return transparent_; }
    bool GradientBackground() const { return gradientBackground_; }
    QColor Color() const { return color_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void PaintBackground(QPainter& painter);

  private:
    bool transparent_ = false;
    bool gradientBackground_ = false;
    QColor color_;
    TCorvaneGradient gradient_;
};
