#pragma once

#include <QWidget>

// A separator line: its colour with a highlight along its last row or column.
// UI thread only.
class TCorvaneLine : public QWidget {
    Q_OBJECT
  public:
    explicit TCorvaneLine(QWidget* parent = nullptr);

    void SetColor(const QColor& color);
    void SetHighlightColor(const QColor& color);
    void SetOrientation(Qt::Orientation orientation);
    Qt::Orientation Orientation() const { return orientation_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_, highlight_;
    Qt::Orientation orientation_ = Qt::Horizontal;
};
