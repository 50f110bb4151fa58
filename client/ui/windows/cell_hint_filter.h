#pragma once

#include <QObject>

class QTreeWidget;

// Shows a list cell's whole text as a hint at the cursor when the text is wider than its
// column (less a margin), and no hint otherwise. UI thread only; lives as long as the list.
class TCellHintFilter : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMargin = 12;

    explicit TCellHintFilter(QTreeWidget& list);

    // The hint for the cell under the point of the list's viewport; empty when none.
    QString HintAt(const QPoint& point) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QTreeWidget& list_;
};
