#pragma once

#include <QDialog>
#include <QImage>

#include "corvane_gradient.h"

class TCvImageList;

// A top-level window that draws its own frame rings and gradient title bar (caption image,
// caption, close image), can be dragged by any point and can take the shape of its
// background picture through a colour key. Child controls go into ClientArea().
// UI thread only.
class TCorvaneForm : public QDialog {
    Q_OBJECT
  public:
    enum TBorderStyle { bsNone, bsSingle, bsSizeable };
    struct FrameColors {
        QColor frame, highlight, minorHighlight, shadow, minorShadow;
    };

    explicit TCorvaneForm(QWidget* parent = nullptr, bool topLevelWindow = false);

    QWidget* ClientArea() const { return client_; }
    void SetBorderStyle(TBorderStyle style);
    TBorderStyle BorderStyle() const { return border_; }
    int BorderWidth() const;
    int TitleHeight() const;
    // Resizes the window so that its client area gets the size.
    void SetClientSize(const QSize& size);
    QSize ClientSize() const { return client_->size(); }

    // Image lists are not owned; they must outlive the form.
    void SetCaptionImages(const TCvImageList* images);
    void SetCloseButtonImages(const TCvImageList* images);
    void SetBackgroundImage(const QImage& image);
    void SetFrameColors(const FrameColors& colors);
    const FrameColors& GetFrameColors() const { return frameColors_; }
    TCorvaneGradient& TitleGradient() { return titleGradient_; }
    void TitleGradientChanged() { update(); }
    void SetFullWindowMoving(bool on) { fullWindowMoving_ = on; }
    void SetTransparency(bool on, const QColor& key);
    void SetFontColor(const QColor& color);
    // Shows the window above all others exactly when asked; call before showing.
    void SetTopmost(bool on);

    // Where a press on the title bar closes the window.
    QRect CloseButtonRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void Relayout();
    void UpdateMask();
    QRect TitleRect() const;

    QWidget* client_;
    TBorderStyle border_ = bsNone;
    const TCvImageList* captionImages_ = nullptr;
    const TCvImageList* closeImages_ = nullptr;
    QImage background_;
    FrameColors frameColors_;
    TCorvaneGradient titleGradient_;
    QColor fontColor_;
    bool fullWindowMoving_ = false;
    bool transparent_ = false;
    QColor transparentKey_;
    bool closeHeld_ = false;
    bool closeHeldOver_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
};
