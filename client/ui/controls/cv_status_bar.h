#pragma once

#include <QStringList>
#include <QWidget>

// A status line divided into text panels of given widths. UI thread only.
class TCvStatusBar : public QWidget {
    Q_OBJECT
  public:
    explicit TCvStatusBar(QWidget* parent = nullptr);

    void SetColor(const QColor& color);
    void SetFontColor(const QColor& color);
    // One panel per width; the last one takes the remaining room.
    void SetPanels(const QList<int>& widths);
    void SetPanelText(int panel, const QString& text);
    QString PanelText(int panel) const;
    int PanelCount() const { return static_cast<int>(texts_.size()); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_, fontColor_;
    QList<int> widths_;
    QStringList texts_;
};
