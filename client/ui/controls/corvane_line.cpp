/*
 * Paints a separator as a band in the main colour with a one-pixel highlight on its last row when
 * horizontal, or its last column when vertical. The setters only store their value and repaint.
 */
#include "corvane_line.h"

#include <QPainter>

TCorvaneLine::TCorvaneLine(QWidget* parent)
    : QWidget(parent),
      color_(palette().color(QPalette::Dark)),
      highlight_(palette().color(QPalette::Light)) {}

void TCorvaneLine::SetColor(const QColor& color) {
    color_ = color;
    update();
}
void TCorvaneLine::SetHighlightColor(const QColor& color) {
    highlight_ = color;
    update();
}
void TCorvaneLine::SetOrientation(Qt::Orientation orientation) {
    orientation_ = orientation;
    update();
}

void TCorvaneLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool horizontal = orientation_ == Qt::Horizontal;
    const int thickness = horizontal ? height() : width();
    // At one pixel thick or less there is no room for the highlight, so the whole widget takes the
    // main colour.
    if (thickness <= 1) {
        painter.fillRect(rect(), color_);
        return;
    }
    if (horizontal) {
        painter.fillRect(0, 0, width(), height() - 1, color_);
        painter.fillRect(0, height() - 1, width(), 1, highlight_);
    } else {
        painter.fillRect(0, 0, width() - 1, height(), color_);
        painter.fillRect(width() - 1, 0, 1, height(), highlight_);
    }
}
