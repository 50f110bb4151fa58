#pragma once

#include <QColor>
#include <QString>

#include "cv_transparent_control.h"

// Base of the controls that show a caption beside their mark (check box,
// radio button): the caption, whose "&" marks the accelerator, and its colour.
// UI thread only.
class TCvCaptionedControl : public TCvTransparentControl {
    Q_OBJECT

  public:
    explicit TCvCaptionedControl(QWidget* parent = nullptr);

    void SetCaption(const QString& caption);
    void SetFontColor(const QColor& color);
    const QString& Caption() const { return caption_; }
    const QColor& FontColor() const { return fontColor_; }

  signals:
    void Click();

  private:
    QString caption_;
    QColor fontColor_;
};
