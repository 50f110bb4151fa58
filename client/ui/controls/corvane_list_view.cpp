/*
 * Replaces Qt's sorting with its own. HeaderClicked, SetSortOrder and SetAutoSort all lead to
 * SortRows, which reorders top-level rows only while auto-sort is on. They also lead to
 * UpdateArrows, which moves the arrow icon between header sections. Both read sortedColumn_ and
 * order_, so those must be updated before either is called.
 */
#include "corvane_list_view.h"

#include <QCollator>
#include <QPixmap>
#include <algorithm>

#include "cv_list_header.h"

TCorvaneListView::TCorvaneListView(QWidget* parent)
    : QTreeWidget(parent),
      header_(new TCvListHeader(this)),
      headerFace_(palette().color(QPalette::Button)),
      headerFrame_(Qt::black),
      headerHighlight_(palette().color(QPalette::Light)),
      headerShadow_(palette().color(QPalette::Dark)) {
    setHeader(header_);
    setRootIsDecorated(false);
    // Qt's built-in sorting stays off, so rows change order only through SortRows.
    setSortingEnabled(false);
    connect(header_, &QHeaderView::sectionClicked, this, &TCorvaneListView::HeaderClicked);
}

void TCorvaneListView::SetSortOrder(TSortOrder order) {
    order_ = order;
    SortRows();
    UpdateArrows(sortedColumn_);
}

void TCorvaneListView::SetLastSortedColumn(int column) {
    const int previous = sortedColumn_;
    sortedColumn_ = column;
    // Only the arrow moves; the rows are not re-sorted here.
    UpdateArrows(previous);
}

void TCorvaneListView::SetAutoSort(bool on) {
    autoSort_ = on;
    SortRows();
    header_->viewport()->update();
}

void TCorvaneListView::SetHeaderDrawType(TLVHeaderDrawType type) {
    drawType_ = type;
    UpdateArrows(sortedColumn_);
    header_->viewport()->update();
}

void TCorvaneListView::SetHeaderColors(const QColor& face, const QColor& frame,
                                       const QColor& highlight, const QColor& shadow) {
    headerFace_ = face;
    headerFrame_ = frame;
    headerHighlight_ = highlight;
    headerShadow_ = shadow;
    header_->viewport()->update();
}

void TCorvaneListView::SetSortArrows(const TCvImageList* arrows) {
    arrows_ = arrows;
    UpdateArrows(sortedColumn_);
}

void TCorvaneListView::HeaderClicked(int column) {
    const int previous = sortedColumn_;
    // Clicking the already sorted column flips the order. Clicking another column keeps the
    // current order and only switches the column.
    if (column == sortedColumn_) {
        order_ = order_ == soAscending ? soDescending : soAscending;
    } else {
        sortedColumn_ = column;
    }
    SortRows();
    UpdateArrows(previous);
}

void TCorvaneListView::SortRows() {
    if (!autoSort_) return;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<QTreeWidgetItem*> rows;
    while (topLevelItemCount() > 0) rows.append(takeTopLevelItem(0));
    const int column = sortedColumn_;
    const bool descending = order_ == soDescending;
    std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const int c = collator.compare(a->text(column), b->text(column));
        return descending ? c > 0 : c < 0;
    });
    addTopLevelItems(rows);
}

void TCorvaneListView::UpdateArrows(int previousColumn) {
    // In the custom and event draw modes, or without an arrow list, no icons are set and the
    // header is only repainted.
    if (drawType_ != hdtNormal || arrows_ == nullptr) {
        header_->viewport()->update();
        return;
    }
    QTreeWidgetItem* head = headerItem();
    // The old column's icon is cleared only when the column changed, so re-sorting the same column
    // simply replaces its icon.
    if (previousColumn != sortedColumn_) head->setIcon(previousColumn, QIcon());
    const QImage arrow = arrows_->MaskedImage(order_ == soAscending ? 0 : 1);
    head->setIcon(sortedColumn_, QIcon(QPixmap::fromImage(arrow)));
}
