#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>

enum TPaintMode { pmNormal, pmCrop, pmTransparent };

// A button drawn from four state images (normal, hover, pressed, disabled), optionally cut
// to the shape of its normal image, with a centred caption. UI thread only.
class TCvBitmapButton : public QWidget {
    Q_OBJECT
  public:
    enum State { stNormal, stHover, stPressed, stDisabled };

    explicit TCvBitmapButton(QWidget* parent = nullptr);

    // Accepts the image only at exactly the button's size; anything else (also a null
    // image) leaves that state unchanged. Returns whether it was taken.
    bool SetImage(State state, const QImage& image);
    QImage Image(State state) const { return images_[state]; }
    // Composes the state's image from three pieces: left at x = 0, right flush with the
    // right edge, middle stretched between. Unchanged unless all three are present.
    bool SetTemplateImage(State state, const QImage& left, const QImage& middle,
                          const QImage& right);

    void SetPaintMode(TPaintMode mode);
    TPaintMode PaintMode() const { return paintMode_; }
    void SetPressed(bool latched);
    bool Pressed() const { return latched_; }
    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }
    void SetFontColor(const QColor& color);
    void SetDisabledFontColor(const QColor& color);
    void SetAutoRepeat(bool on) { autoRepeat_ = on; }

    // Groups several image changes into one repaint (and one crop-region update).
    void BeginUpdate() { ++updateDepth_; }
    void EndUpdate();

    // The state whose image is painted now, after the fall-backs.
    State ShownState() const;
    // The region the button receives clicks in; in crop mode, its normal image's shape.
    QRegion ClickRegion() const;

  signals:
    void MouseDown(QMouseEvent* event);
    void MouseUp(QMouseEvent* event);
    void RightMouseDown(QMouseEvent* event);
    void RightMouseUp(QMouseEvent* event);
    void MouseEnter();
    void MouseLeave();
    void Click();
    void DblClick();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void Changed();
    void UpdateRegion();

    std::array<QImage, 4> images_;
    TPaintMode paintMode_ = pmNormal;
    bool latched_ = false;
    bool held_ = false;
    bool mouseOver_ = false;
    bool autoRepeat_ = false;
    int updateDepth_ = 0;
    QString caption_;
    QColor fontColor_;
    QColor disabledFontColor_;
    QTimer repeatTimer_;
};
