/*
 * Paints the background of transparent-capable controls: the gradient when enabled, otherwise the
 * control's colour unless it is transparent, in which case nothing is filled and the parent shows
 * through.
 */
#include "cv_transparent_control.h"

#include <QPainter>

TCvTransparentControl::TCvTransparentControl(QWidget* parent)
    : QWidget(parent), color_(palette().color(QPalette::Window)) {}

void TCvTransparentControl::SetTransparent(bool on) {
    transparent_ = on;
    update();
}
void TCvTransparentControl::SetGradientBackground(bool on) {
    gradientBackground_ = on;
    update();
}
void TCvTransparentControl::SetColor(const QColor& color) {
    color_ = color;
    update();
}

void TCvTransparentControl::PaintBackground(QPainter& painter) {
    // The gradient wins over both other settings, so a transparent control with a gradient is
    // still filled.
    if (gradientBackground_) {
        gradient_.Paint(painter, rect());
    } else if (!transparent_) {
        painter.fillRect(rect(), color_);
    }
}

void TCvTransparentControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBackground(painter);
}
