/*
 * A radio mark drawn with antialiased circles over the transparent background, followed by the
 * caption. A button is checked by a left-button release inside it or by its caption's accelerator
 * key. SetChecked then unchecks the direct sibling buttons with the same group index and emits
 * Click. Focus policy follows the checked state, so only a checked button can take keyboard focus.
 */
#include "corvane_radio_button.h"

#include <QKeyEvent>
#include <QPainter>

#include "cv_caption_painter.h"

namespace {
constexpr QSize kDefaultSize(150, 17);
constexpr int kMarkLeft = 2;
constexpr int kMarkSize = 11;
constexpr int kCaptionLeft = 15;
constexpr int kDotInset = 3;
constexpr QRgb kShadow = 0xFF808080;
constexpr QRgb kInnerLight = 0xFFC0C0C0;
}  // namespace

TCorvaneRadioButton::TCorvaneRadioButton(QWidget* parent)
    : TCvCaptionedControl(parent) {
    resize(kDefaultSize);
    setFocusPolicy(Qt::NoFocus);
}

void TCorvaneRadioButton::SetChecked(bool checked) {
    // The early return on no change stops the recursion. Unchecking an already unchecked sibling
    // does nothing, and checking a checked button again emits no Click.
    if (checked == checked_) return;
    checked_ = checked;
    setFocusPolicy(checked ? Qt::StrongFocus : Qt::NoFocus);
    update();
    if (!checked) return;
    if (parentWidget() != nullptr) {
        // Only direct children of the same parent are searched, so buttons inside nested
        // containers are left alone.
        for (auto* sibling : parentWidget()->findChildren<TCorvaneRadioButton*>(
                 QString(), Qt::FindDirectChildrenOnly)) {
            if (sibling != this && sibling->group_ == group_) sibling->SetChecked(false);
        }
    }
    emit Click();
}

void TCorvaneRadioButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBackground(painter);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The 10-pixel circle is centred vertically. For the default height of 17, the top is 17/2 - 5
    // = 3, so it spans 3.5 to 13.5. The half-pixel offsets put its antialiased edges on pixel
    // centres.
    const QRectF outer(kMarkLeft + 0.5, height() / 2 - 5 + 0.5, kMarkSize - 1, kMarkSize - 1);
    painter.setPen(Qt::NoPen);
    // While the left button is held down, the circle's inside turns grey.
    painter.setBrush(held_ ? QColor::fromRgb(kShadow) : QColor(Qt::white));
    painter.drawEllipse(outer);
    painter.setBrush(Qt::NoBrush);
    const auto halves = [&](const QRectF& r, const QColor& upperLeft, const QColor& lowerRight) {
        painter.setPen(upperLeft);
        // Angles are in sixteenths of a degree. The arc from 45 through 225 degrees is the
        // upper-left half and the other arc is the lower-right half. The outer ring draws grey
        // over white and the inner ring black over light grey, giving a sunken look.
        painter.drawArc(r, 45 * 16, 180 * 16);
        painter.setPen(lowerRight);
        painter.drawArc(r, 225 * 16, 180 * 16);
    };
    halves(outer, QColor::fromRgb(kShadow), Qt::white);
    halves(outer.adjusted(1, 1, -1, -1), Qt::black, QColor::fromRgb(kInnerLight));
    if (checked_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(outer.adjusted(kDotInset, kDotInset, -kDotInset, -kDotInset));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    TCvCaptionPainter::Paint(painter, *this, Caption(), kCaptionLeft, FontColor());
}

void TCorvaneRadioButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    held_ = true;
    update();
}

void TCorvaneRadioButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    held_ = false;
    update();
    // Only a release inside the widget checks the button, so dragging off before releasing cancels
    // the click.
    if (rect().contains(event->position().toPoint())) SetChecked(true);
}

void TCorvaneRadioButton::keyPressEvent(QKeyEvent* event) {
    const QChar accelerator = TCvCaptionPainter::Accelerator(Caption());
    // The typed text is lowercased before it is compared with the caption's accelerator character.
    if (!accelerator.isNull() && event->text().toLower() == QString(accelerator)) {
        SetChecked(true);
        return;
    }
    TCvCaptionedControl::keyPressEvent(event);
}
