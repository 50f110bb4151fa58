/*
 * Paints a control's one-line caption beside its mark, in the font colour when enabled and
 * embossed when disabled, with a dotted rectangle round the text while focused, and finds a
 * caption's accelerator character.
 */
#include "cv_caption_painter.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QWidget>

void TCvCaptionPainter::Paint(QPainter& painter, const QWidget& control, const QString& caption,
                              int left, const QColor& fontColor) {
    const QFontMetrics metrics(control.font());
    // The text band is the font height plus 2, centred vertically: a 20-high control with a
    // 13-pixel font gets a 15-high band starting at y = 3.
    const int band = metrics.height() + 2;
    const QRect box(left, (control.height() - band) / 2, control.width() - left, band);
    constexpr int flags =
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (control.isEnabled()) {
        painter.setPen(fontColor);
        painter.drawText(box, flags, caption);
    } else {
        // The light copy shifted one pixel down and right, under the Mid-coloured text, gives the
        // embossed look.
        painter.setPen(control.palette().color(QPalette::Light));
        painter.drawText(box.translated(1, 1), flags, caption);
        painter.setPen(control.palette().color(QPalette::Mid));
        painter.drawText(box, flags, caption);
    }
    if (control.hasFocus()) {
        // The focus rectangle wraps only the drawn text, not the whole box.
        const QRect used = painter.boundingRect(box, flags, caption);
        painter.setPen(QPen(control.palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(used.adjusted(-1, -1, 0, 1));
    }
}

QChar TCvCaptionPainter::Accelerator(const QString& caption) {
    // "&&" is a literal ampersand and is skipped, so "Save && &Quit" gives 'q'; a trailing "&" has
    // nothing after it and is not examined.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (caption[i + 1] != u'&') return caption[i + 1].toLower();
            ++i;
        }
    }
    return {};
}
