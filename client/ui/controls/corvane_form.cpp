#include "corvane_form.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "cv_color_key_region.h"
#include "cv_image_list.h"

namespace {
// The frame is four rings wide; the title bar fits the caption image list's height.
constexpr int kFrameRings = 4;
constexpr int kTitleHeight = 21;
constexpr int kCaptionGap = 5;
constexpr int kCloseMargin = 3;
constexpr QRgb kDefaultHighlight = 0xFFD0D0D0;
constexpr QRgb kDefaultMinorHighlight = 0xFFA0A0A0;
constexpr QRgb kDefaultShadow = 0xFF707070;
constexpr QRgb kDefaultMinorShadow = 0xFF808080;
}  // namespace

TCorvaneForm::TCorvaneForm(QWidget* parent, bool topLevelWindow)
    : QDialog(parent, (topLevelWindow ? Qt::Window : Qt::Dialog) | Qt::FramelessWindowHint),
      client_(new QWidget(this)),
      frameColors_{Qt::white, QColor::fromRgb(kDefaultHighlight),
                   QColor::fromRgb(kDefaultMinorHighlight), QColor::fromRgb(kDefaultShadow),
                   QColor::fromRgb(kDefaultMinorShadow)},
      fontColor_(palette().color(QPalette::WindowText)) {
    Relayout();
}

void TCorvaneForm::SetBorderStyle(TBorderStyle style) {
    const QSize clientSize = client_->size();
    border_ = style;
    SetClientSize(clientSize);
}

int TCorvaneForm::BorderWidth() const {
    return border_ == bsNone ? 0 : kFrameRings;
}
int TCorvaneForm::TitleHeight() const {
    return border_ == bsNone ? 0 : kTitleHeight;
}

void TCorvaneForm::SetClientSize(const QSize& size) {
    resize(size.width() + 2 * BorderWidth(), size.height() + 2 * BorderWidth() + TitleHeight());
    Relayout();
}

void TCorvaneForm::SetCaptionImages(const TCvImageList* images) {
    captionImages_ = images;
    update();
}
void TCorvaneForm::SetCloseButtonImages(const TCvImageList* images) {
    closeImages_ = images;
    update();
}

void TCorvaneForm::SetBackgroundImage(const QImage& image) {
    background_ = image.convertToFormat(QImage::Format_RGB32);
    UpdateMask();
    update();
}

void TCorvaneForm::SetFrameColors(const FrameColors& colors) {
    frameColors_ = colors;
    update();
}

void TCorvaneForm::SetTransparency(bool on, const QColor& key) {
    transparent_ = on;
    transparentKey_ = key;
    UpdateMask();
}

void TCorvaneForm::SetFontColor(const QColor& color) {
    fontColor_ = color;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
    update();
}

void TCorvaneForm::SetTopmost(bool on) {
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (wasVisible) show();
}

QRect TCorvaneForm::TitleRect() const {
    const int w = BorderWidth();
    return {w, w, width() - 2 * w, TitleHeight()};
}

QRect TCorvaneForm::CloseButtonRect() const {
    if (border_ == bsNone || closeImages_ == nullptr || closeImages_->Count() == 0) return {};
    const QSize size = closeImages_->ImageSize();
    const QRect title = TitleRect();
    return {title.right() - kCloseMargin - size.width() + 1,
            title.top() + (title.height() - size.height()) / 2, size.width(), size.height()};
}

void TCorvaneForm::Relayout() {
    const int w = BorderWidth();
    client_->setGeometry(w, w + TitleHeight(), std::max(0, width() - 2 * w),
                         std::max(0, height() - 2 * w - TitleHeight()));
    UpdateMask();
}

void TCorvaneForm::resizeEvent(QResizeEvent*) {
    Relayout();
}

void TCorvaneForm::UpdateMask() {
    if (!transparent_ || background_.isNull()) {
        clearMask();
        return;
    }
    QRegion region =
        TCvColorKeyRegion::Build(background_, transparentKey_.rgb()).translated(client_->pos());
    // The background covers part of the client area at most; the rest stays visible.
    QRegion uncovered(client_->geometry());
    uncovered -= QRegion(QRect(client_->pos(), background_.size()));
    region += uncovered;
    if (border_ != bsNone) region += QRegion(rect()) - QRegion(client_->geometry());
    setMask(region);
}

void TCorvaneForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect clientRect = client_->geometry();
    painter.fillRect(clientRect, palette().color(QPalette::Window));
    if (!background_.isNull()) painter.drawImage(clientRect.topLeft(), background_);
    if (border_ == bsNone) return;

    const int w = BorderWidth();
    for (int ring = 0; ring < w && ring < kFrameRings; ++ring) {
        const QRect r = rect().adjusted(ring, ring, -ring - 1, -ring - 1);
        QColor topLeft = frameColors_.frame, bottomRight = frameColors_.frame;
        if (ring == 1) {
            topLeft = frameColors_.highlight;
            bottomRight = frameColors_.shadow;
        } else if (ring >= 2) {
            topLeft = frameColors_.minorHighlight;
            bottomRight = frameColors_.minorShadow;
        }
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
    }
    const QRect title = TitleRect();
    titleGradient_.Paint(painter, title);
    int textLeft = title.left() + kCaptionGap;
    if (captionImages_ != nullptr && captionImages_->Count() > 0) {
        const QImage caption = captionImages_->MaskedImage(0);
        painter.drawImage(title.left(), title.top() + (title.height() - caption.height()) / 2,
                          caption);
        textLeft = title.left() + caption.width() + kCaptionGap;
    }
    const QRect close = CloseButtonRect();
    if (!close.isNull()) {
        const int index = closeHeld_ && closeHeldOver_ && closeImages_->Count() > 1 ? 1 : 0;
        painter.drawImage(close.topLeft(), closeImages_->MaskedImage(index));
    }
    painter.setPen(fontColor_);
    const int textRight = close.isNull() ? title.right() : close.left() - kCaptionGap;
    painter.drawText(QRect(textLeft, title.top() + 1, textRight - textLeft, title.height() - 1),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, windowTitle());
}

void TCorvaneForm::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    if (CloseButtonRect().contains(p)) {
        closeHeld_ = closeHeldOver_ = true;
        update(CloseButtonRect());
        return;
    }
    const bool onTitle = TitleRect().contains(p);
    const bool onClient = client_->geometry().contains(p);
    if (onTitle || (onClient && fullWindowMoving_)) {
        dragging_ = true;
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
}

void TCorvaneForm::mouseMoveEvent(QMouseEvent* event) {
    if (closeHeld_) {
        const bool over = CloseButtonRect().contains(event->position().toPoint());
        if (over != closeHeldOver_) {
            closeHeldOver_ = over;
            update(CloseButtonRect());
        }
    } else if (dragging_) {
        move(event->globalPosition().toPoint() - dragOffset_);
    }
}

void TCorvaneForm::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = false;
    if (closeHeld_) {
        const bool close = CloseButtonRect().contains(event->position().toPoint());
        closeHeld_ = closeHeldOver_ = false;
        update(CloseButtonRect());
        if (close) this->close();
    }
}
