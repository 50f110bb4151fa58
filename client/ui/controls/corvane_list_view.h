#pragma once

#include <QTreeWidget>

#include "cv_image_list.h"

class TCvListHeader;

enum TSortOrder { soAscending, soDescending };
enum TLVHeaderDrawType { hdtNormal, hdtCustom, hdtEvent };

// A multi-column list that sorts itself by the clicked column (case-insensitive, in the
// user's locale) and marks the sorted column with an arrow. UI thread only.
class TCorvaneListView : public QTreeWidget {
    Q_OBJECT
  public:
    explicit TCorvaneListView(QWidget* parent = nullptr);

    void SetSortOrder(TSortOrder order);
    void SetLastSortedColumn(int column);
    void SetAutoSort(bool on);
    void SetHeaderDrawType(TLVHeaderDrawType type);
    void SetHeaderColors(const QColor& face, const QColor& frame, const QColor& highlight,
                         const QColor& shadow);
    // Image 0 marks ascending, image 1 descending. The list is not owned.
    void SetSortArrows(const TCvImageList* arrows);

    TSortOrder SortOrder() const { return order_; }
    int LastSortedColumn() const { return sortedColumn_; }
    bool AutoSort() const { return autoSort_; }
    TLVHeaderDrawType HeaderDrawType() const { return drawType_; }
    const TCvImageList* SortArrows() const { return arrows_; }
    QColor HeaderColor() const { return headerFace_; }
    QColor HeaderFrameColor() const { return headerFrame_; }
    QColor HeaderHighlightColor() const { return headerHighlight_; }
    QColor HeaderShadowColor() const { return headerShadow_; }

    // Sorts the rows now by the sorted column and order.
    void SortRows();
    // What a click on a column header does.
    void HeaderClicked(int column);

  signals:
    void CustomDrawHeaderItem(QPainter* painter, const QRect& rect, int column, bool pressed);
    void HeaderReleaseCapture();

  private:
    void UpdateArrows(int previousColumn);

    TCvListHeader* header_;
    TSortOrder order_ = soAscending;
    int sortedColumn_ = 0;
    bool autoSort_ = false;
    TLVHeaderDrawType drawType_ = hdtNormal;
    QColor headerFace_, headerFrame_, headerHighlight_, headerShadow_;
    const TCvImageList* arrows_ = nullptr;
};
