/*
 * Paints a status line of side-by-side text panels, each width taken from SetPanels except the
 * last, which fills the rest. Each panel's text is elided to fit, and every panel except the last
 * gets a separator on its right.
 */
#include "cv_status_bar.h"

#include <QPainter>

namespace {
constexpr int kTextIndent = 3;
}

TCvStatusBar::TCvStatusBar(QWidget* parent)
    : QWidget(parent),
      color_(palette().color(QPalette::Window)),
      fontColor_(palette().color(QPalette::WindowText)),
      texts_(1) {}

void TCvStatusBar::SetColor(const QColor& color) {
    color_ = color;
    update();
}
void TCvStatusBar::SetFontColor(const QColor& color) {
    fontColor_ = color;
    update();
}

void TCvStatusBar::SetPanels(const QList<int>& widths) {
    widths_ = widths;
    // Panel texts that stay within the new count keep their text; an empty width list still leaves
    // one panel.
    texts_.resize(std::max<qsizetype>(1, widths.size()));
    update();
}

void TCvStatusBar::SetPanelText(int panel, const QString& text) {
    if (panel < 0 || panel >= texts_.size()) return;
    texts_[panel] = text;
    update();
}

QString TCvStatusBar::PanelText(int panel) const {
    return panel >= 0 && panel < texts_.size() ? texts_[panel] : QString();
}

void TCvStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
    int x = 0;
    for (int i = 0; i < texts_.size(); ++i) {
        const bool last = i == texts_.size() - 1;
        // With widths {100, 80, 50} on a 400-wide bar the panels are 100, 80 and 220: the last
        // one's own width is never used.
        const int w = last || i >= widths_.size() ? width() - x : widths_[i];
        const QRect panel(x, 0, w, height());
        painter.setPen(palette().color(QPalette::Mid));
        if (!last) painter.drawLine(panel.topRight(), panel.bottomRight());
        painter.setPen(fontColor_);
        painter.drawText(
            panel.adjusted(kTextIndent, 0, -kTextIndent, 0),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            painter.fontMetrics().elidedText(texts_[i], Qt::ElideRight, w - 2 * kTextIndent));
        x += w;
    }
}
