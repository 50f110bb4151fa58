#include "cell_hint_filter.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QTreeWidget>

TCellHintFilter::TCellHintFilter(QTreeWidget& list) : QObject(&list), list_(list) {
    list_.viewport()->installEventFilter(this);
}

QString TCellHintFilter::HintAt(const QPoint& point) const {
    const QTreeWidgetItem* item = list_.itemAt(point);
    if (item == nullptr) return {};
    const int column = list_.columnAt(point.x());
    if (column < 0) return {};
    const QString text = item->text(column);
    const int width = list_.fontMetrics().horizontalAdvance(text);
    return width > list_.columnWidth(column) - kMargin ? text : QString();
}

bool TCellHintFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString hint = HintAt(help->pos());
    if (hint.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(help->globalPos(), hint, list_.viewport());
    }
    return true;
}
