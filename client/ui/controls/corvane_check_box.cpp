#include "corvane_check_box.h"

#include <QKeyEvent>
#include <QPainter>

#include "cv_caption_painter.h"

namespace {
constexpr QSize kDefaultSize(129, 17);
constexpr int kBoxLeft = 2;
constexpr int kBoxSize = 12;
constexpr int kCaptionLeft = 20;
// The mark is drawn in the classic sunken look: fixed greys independent of the skin.
constexpr QRgb kOuterShadow = 0xFF808080;
constexpr QRgb kInnerLight = 0xFFC0C0C0;
}  // namespace

TCorvaneCheckBox::TCorvaneCheckBox(QWidget* parent)
    : TCvCaptionedControl(parent) {
    resize(kDefaultSize);
    setFocusPolicy(Qt::StrongFocus);
}

void TCorvaneCheckBox::SetState(TCheckBoxState state) {
    if (state == state_) return;
    state_ = state;
    update();
    emit Click();
}

void TCorvaneCheckBox::Toggle() {
    SetState(state_ == cbChecked ? cbUnchecked : cbChecked);
}

void TCorvaneCheckBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBackground(painter);
    const QRect box(kBoxLeft, height() / 2 - 6, kBoxSize, kBoxSize);
    const auto edge = [&](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    };
    edge(box, QColor::fromRgb(kOuterShadow), Qt::white);
    edge(box.adjusted(1, 1, -1, -1), Qt::black, QColor::fromRgb(kInnerLight));
    const QRect white = box.adjusted(2, 2, -2, -2);
    painter.fillRect(white, Qt::white);
    if (state_ == cbChecked) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Qt::black, 2));
        const QPoint points[] = {{white.left() + 1, white.top() + (white.height() - 1) / 2},
                                 {white.left() + white.width() / 3, white.bottom() - 2},
                                 {white.right() - 2, white.top() + 1}};
        painter.drawPolyline(points, 3);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    TCvCaptionPainter::Paint(painter, *this, Caption(), kCaptionLeft, FontColor());
}

void TCorvaneCheckBox::mousePressEvent(QMouseEvent*) {
    setFocus(Qt::MouseFocusReason);
}

void TCorvaneCheckBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Toggle();
}

void TCorvaneCheckBox::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        Toggle();
        return;
    }
    TCvCaptionedControl::keyReleaseEvent(event);
}

void TCorvaneCheckBox::keyPressEvent(QKeyEvent* event) {
    const QChar accelerator = TCvCaptionPainter::Accelerator(Caption());
    if (!accelerator.isNull() && event->text().toLower() == QString(accelerator)) {
        Toggle();
        return;
    }
    TCvCaptionedControl::keyPressEvent(event);
}
