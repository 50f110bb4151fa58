/*
 * Draws an etched frame over the transparent-control background and breaks the frame's top edge
 * where the caption text sits. Each setter only stores its value and schedules a repaint.
 * paintEvent reads all of them together, so the setters can be called in any order and give the
 * same picture.
 */
#include "corvane_group_box.h"

#include <QPainter>

namespace {
// Horizontal room kept around the caption where it interrupts the frame.
constexpr int kCaptionIndent = 8;
constexpr int kCaptionGap = 2;
}  // namespace

TCorvaneGroupBox::TCorvaneGroupBox(QWidget* parent)
    : TCvTransparentControl(parent),
      shadow_(palette().color(QPalette::Mid)),
      highlight_(palette().color(QPalette::Light)),
      fontColor_(palette().color(QPalette::WindowText)) {
    SetTransparent(true);
}

void TCorvaneGroupBox::SetFrameShadow(const QColor& color) {
    shadow_ = color;
    update();
}
void TCorvaneGroupBox::SetFrameHighlight(const QColor& color) {
    highlight_ = color;
    update();
}
void TCorvaneGroupBox::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}
void TCorvaneGroupBox::SetFontColor(const QColor& color) {
    fontColor_ = color;
    update();
}

void TCorvaneGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBackground(painter);
    const QFontMetrics metrics(font());
    // With a caption, the frame's top drops by half the font height so the text straddles the
    // line. For example, an 18-pixel font puts the top edge at y=9.
    const int top = caption_.isEmpty() ? 0 : metrics.height() / 2;
    const QRect frame = rect().adjusted(0, top, -2, -2);
    // The gap in the top edge runs from pixel 6 to 8 + caption width + 2, counted from the frame's
    // left. Without a caption both ends are 6, so the two top segments meet.
    const int gapFrom = kCaptionIndent - kCaptionGap;
    const int gapTo = caption_.isEmpty()
                          ? gapFrom
                          : kCaptionIndent + metrics.horizontalAdvance(caption_) + kCaptionGap;
    // Pass 0 draws the shadow colour and pass 1 draws the highlight one pixel right and down,
    // which gives the etched look. The -2 on the right and bottom leaves room for that shift.
    for (int pass = 0; pass < 2; ++pass) {
        painter.setPen(pass == 0 ? shadow_ : highlight_);
        const QRect r = frame.translated(pass, pass);
        painter.drawLine(r.left(), r.top(), std::min(r.left() + gapFrom, r.right()), r.top());
        // The second top segment is skipped when the caption reaches past the frame's right edge.
        if (r.left() + gapTo < r.right())
            painter.drawLine(r.left() + gapTo, r.top(), r.right(), r.top());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }
    if (!caption_.isEmpty()) {
        painter.setPen(fontColor_);
        painter.drawText(QRect(kCaptionIndent, 0, width() - kCaptionIndent, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
    }
}
