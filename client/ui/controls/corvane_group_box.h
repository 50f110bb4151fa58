#pragma once

#include "cv_transparent_control.h"

// A captioned, etched frame around a group of controls. UI thread only.
class TCorvaneGroupBox : public TCvTransparentControl {
    Q_OBJECT
  public:
    explicit TCorvaneGroupBox(QWidget* parent = nullptr);

    void SetFrameShadow(const QColor& color);
    void SetFrameHighlight(const QColor& color);
    void SetCaption(const QString& caption);
    void SetFontColor(const QColor& color);
    QString Caption() const { return caption_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor shadow_, highlight_, fontColor_;
    QString caption_;
};
