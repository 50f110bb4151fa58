#pragma once

#include <QHeaderView>

class TCorvaneListView;

// The header of TCorvaneListView: draws its items itself or hands them to the list's
// event when the list asks for it, and reports the end of a column resize. UI thread only.
class TCvListHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit TCvListHeader(TCorvaneListView* list);

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void PaintCustom(QPainter* painter, const QRect& rect, int column, bool pressed) const;

    TCorvaneListView* list_;
    int pressedSection_ = -1;
    bool resized_ = false;
};
