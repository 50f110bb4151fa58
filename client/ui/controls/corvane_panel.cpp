/*
 * Paints the transparent-control background and, when the border is on, two nested one-pixel
 * frames. The outer frame uses the first colour top and left and the fourth colour bottom and
 * right. The inner frame, one pixel in, does the same with the second and third colours.
 */
#include "corvane_panel.h"

#include <QPainter>

TCorvanePanel::TCorvanePanel(QWidget* parent)
    : TCvTransparentControl(parent),
      first_(palette().color(QPalette::Light)),
      second_(palette().color(QPalette::Midlight)),
      third_(palette().color(QPalette::Mid)),
      fourth_(palette().color(QPalette::Dark)) {}

void TCorvanePanel::SetFrameColors(const QColor& first, const QColor& second, const QColor& third,
                                   const QColor& fourth) {
    first_ = first;
    second_ = second;
    third_ = third;
    fourth_ = fourth;
    update();
}

void TCorvanePanel::SetBorder(bool on) {
    border_ = on;
    update();
}

void TCorvanePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBackground(painter);
    if (!border_) return;
    // The bottom and right edges are drawn at full length first. The top and left stop one pixel
    // short, so the top-right and bottom-left corner pixels keep the bottom-right colour.
    const auto frame = [&](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
        painter.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
    };
    frame(rect(), first_, fourth_);
    frame(rect().adjusted(1, 1, -1, -1), second_, third_);
}
