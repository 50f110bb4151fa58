/*
 * Stores a control's caption and font colour, starting from the palette's text colour, and
 * repaints on each change.
 */
#include "cv_captioned_control.h"

TCvCaptionedControl::TCvCaptionedControl(QWidget* parent)
    : TCvTransparentControl(parent), fontColor_(palette().color(QPalette::WindowText)) {}

void TCvCaptionedControl::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TCvCaptionedControl::SetFontColor(const QColor& color) {
    fontColor_ = color;
    update();
}
