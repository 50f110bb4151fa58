#include "line_layout.h"

namespace {
// Layout 0 steps down by this whatever the button height.
constexpr int kColumnStep = 15;
// Layout 1: room between the two columns and between rows.
constexpr int kColumnGap = 5;
constexpr int kRowGap = 10;
}  // namespace

QPoint TLineLayout::Position(int layoutStyle, int index, QPoint origin, QSize size) {
    switch (layoutStyle) {
        case 1:
            return {origin.x() + (index % 2) * (size.width() + kColumnGap),
                    origin.y() + (size.height() + kRowGap) * (index / 2)};
        case 2:
            return {origin.x() + size.width() * index, origin.y()};
        default:
            return {origin.x(), origin.y() + kColumnStep * index};
    }
}

QString TLineLayout::LookName(int layoutStyle, int index, const QString& state) {
    QString position = QStringLiteral("middle");
    if (layoutStyle == 0 && index == 0) position = QStringLiteral("top");
    if (layoutStyle == 0 && index == kLineCount - 1) position = QStringLiteral("bottom");
    return QStringLiteral("btn_%1_line_%2").arg(position, state);
}
