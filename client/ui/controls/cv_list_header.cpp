/*
 * Paints and tracks the header of TCorvaneListView according to the list's HeaderDrawType: Qt's
 * own look, a custom bevelled look with the sort arrow, or the list's CustomDrawHeaderItem signal.
 * The section under a press is remembered so it can be drawn sunken until release. A column resize
 * during the drag is reported through the list's HeaderReleaseCapture signal when the button comes
 * up.
 */
#include "cv_list_header.h"

#include <QMouseEvent>
#include <QPainter>

#include "corvane_list_view.h"

namespace {
constexpr int kCaptionIndent = 3;
}

TCvListHeader::TCvListHeader(TCorvaneListView* list)
    : QHeaderView(Qt::Horizontal, list), list_(list) {
    setSectionsClickable(true);
    // The resize flag lets the release tell a column resize apart from a plain click on a section.
    connect(this, &QHeaderView::sectionResized, this, [this] { resized_ = true; });
}

void TCvListHeader::mousePressEvent(QMouseEvent* event) {
    // The pressed section is taken before the base handler runs, so repaints during the press
    // already draw it sunken.
    pressedSection_ = logicalIndexAt(event->position().toPoint());
    resized_ = false;
    QHeaderView::mousePressEvent(event);
}

void TCvListHeader::mouseReleaseEvent(QMouseEvent* event) {
    // The base handles the release first; clearing pressedSection_ and repainting then restores
    // the raised look.
    QHeaderView::mouseReleaseEvent(event);
    pressedSection_ = -1;
    viewport()->update();
    if (resized_) {
        resized_ = false;
        // The signal comes at most once per press, and only if some section was resized during it.
        emit list_->HeaderReleaseCapture();
    }
}

void TCvListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const bool pressed = logicalIndex == pressedSection_;
    switch (list_->HeaderDrawType()) {
        case hdtNormal:
            QHeaderView::paintSection(painter, rect, logicalIndex);
            break;
        case hdtCustom:
            PaintCustom(painter, rect, logicalIndex, pressed);
            break;
        case hdtEvent:
            // Emitting from this const method lets handlers of the list's signal paint the section
            // with the given painter; nothing else is drawn for it.
            emit list_->CustomDrawHeaderItem(painter, rect, logicalIndex, pressed);
            break;
    }
}

void TCvListHeader::PaintCustom(QPainter* painter, const QRect& rect, int column,
                                bool pressed) const {
    painter->save();
    // The face is filled one pixel short on the right and bottom; the frame colour takes that
    // outer edge.
    const QRect r = rect.adjusted(0, 0, -1, -1);
    painter->fillRect(r, list_->HeaderColor());
    painter->setPen(list_->HeaderFrameColor());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    const QRect inner = rect.adjusted(0, 0, -1, -1);
    painter->setPen(list_->HeaderShadowColor());
    // The shadow lies one pixel inside the frame, and the top and left edges get the highlight, or
    // the shadow when pressed, so a pressed section looks sunken.
    painter->drawLine(inner.bottomLeft(), inner.bottomRight());
    painter->drawLine(inner.topRight(), inner.bottomRight());
    painter->setPen(pressed ? list_->HeaderShadowColor() : list_->HeaderHighlightColor());
    painter->drawLine(inner.topLeft(), inner.topRight());
    painter->drawLine(inner.topLeft(), inner.bottomLeft());

    int textLeft = rect.left() + kCaptionIndent;
    const TCvImageList* arrows = list_->SortArrows();
    // The arrow shows only on the last sorted column with auto-sort on and arrows set; image 0
    // stands for ascending and image 1 for descending.
    if (column == list_->LastSortedColumn() && list_->AutoSort() && arrows != nullptr) {
        const QImage arrow = arrows->MaskedImage(list_->SortOrder() == soAscending ? 0 : 1);
        if (!arrow.isNull()) {
            // The arrow is centred vertically, one pixel lower, and the caption then starts after
            // it.
            const int top = rect.top() + (rect.height() - arrow.height()) / 2 + 1;
            painter->drawImage(rect.left(), top, arrow);
            textLeft = rect.left() + arrow.width() + kCaptionIndent;
        }
    }
    QRect text(textLeft, rect.top(), rect.right() - textLeft, rect.height());
    if (pressed) text.translate(1, 1);
    painter->setPen(Qt::black);
    // The caption comes from the model's header data for that column.
    const QString caption = model()->headerData(column, orientation()).toString();
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    painter->restore();
}
