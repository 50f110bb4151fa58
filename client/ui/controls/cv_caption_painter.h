#pragma once

#include <QColor>
#include <QString>

class QPainter;
class QWidget;

// Draws the one-line caption of check boxes and radio buttons: embossed when disabled,
// with a focus rectangle while focused. UI thread only.
struct TCvCaptionPainter {
    static void Paint(QPainter& painter, const QWidget& control, const QString& caption, int left,
                      const QColor& fontColor);
    // The caption's accelerator character (after '&'), or a null character.
    static QChar Accelerator(const QString& caption);
};
