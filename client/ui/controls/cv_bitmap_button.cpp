/*
 * Implements a skinnable button that keeps one RGB32 image per state and paints the one ShownState
 * picks from the enabled, held, latched and hover flags, falling back to the normal image. In
 * transparent mode it paints a copy whose key colour is cleared, and in crop mode the normal
 * image's shape becomes the widget mask. Image and mode changes go through Changed(), which
 * refreshes the mask and repaints unless BeginUpdate has raised updateDepth_. The mouse handlers
 * track held_ and mouseOver_, forward signals, and emit Click on release inside the button or,
 * with auto-repeat, from repeatTimer_.
 */
#include "cv_bitmap_button.h"

#include <QMouseEvent>
#include <QPainter>

#include "cv_color_key_region.h"

namespace {
// Auto-repeat: first repeat after the delay, then at the interval, while held down.
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;
// The look of a button that was given no image at all: plainly visible as unskinned.
constexpr QRgb kNoImageColor = 0xFFFF0000;
constexpr QRgb kDisabledCaptionColor = 0xFF9B9B9B;

// Returns an ARGB32 copy in which every pixel equal to the top-left pixel becomes fully
// transparent (value 0); since stored images are RGB32, their converted pixels all carry full
// alpha, so the key matches like any other opaque colour.
QImage KeyedImage(const QImage& image) {
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = copy.pixel(0, 0);
    for (int y = 0; y < copy.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x) {
            if (line[x] == key) line[x] = 0;
        }
    }
    return copy;
}
}  // namespace

TCvBitmapButton::TCvBitmapButton(QWidget* parent)
    : QWidget(parent),
      fontColor_(palette().color(QPalette::ButtonText)),
      disabledFontColor_(QColor::fromRgb(kDisabledCaptionColor)) {
    // Without mouse tracking, move events would arrive only while a button is held, and mouseOver_
    // would go stale during plain hovering.
    setMouseTracking(true);
    connect(&repeatTimer_, &QTimer::timeout, this, [this] {
        // The first timeout comes after kRepeatDelayMs because the press starts the timer with it;
        // switching the interval here makes every later repeat come at kRepeatIntervalMs. Dragging
        // off the button only suppresses Click and leaves the timer running.
        repeatTimer_.setInterval(kRepeatIntervalMs);
        if (held_ && mouseOver_) emit Click();
    });
}

bool TCvBitmapButton::SetImage(State state, const QImage& image) {
    // The size must match exactly: an 80x24 button rejects an 80x25 image, and that state keeps
    // its previous image.
    if (image.isNull() || image.size() != size()) return false;
    images_[state] = image.convertToFormat(QImage::Format_RGB32);
    Changed();
    return true;
}

bool TCvBitmapButton::SetTemplateImage(State state, const QImage& left, const QImage& middle,
                                       const QImage& right) {
    if (left.isNull() || middle.isNull() || right.isNull() || size().isEmpty()) return false;
    QImage composed(size(), QImage::Format_RGB32);
    // Pre-filling with the left piece's corner colour makes any pixel the pieces do not cover read
    // as the key colour in crop and transparent modes.
    composed.fill(left.pixel(0, 0));
    {
        QPainter painter(&composed);
        const int middleFrom = left.width();
        const int middleTo = width() - right.width();
        // Example: a width of 100 with a left piece 10 and a right piece 12 wide stretches the
        // middle over x = 10..87. When left and right together are wider than the button, the
        // middle is skipped, and the right piece, drawn last, covers the overlap.
        if (middleTo > middleFrom) {
            painter.drawImage(QRect(middleFrom, 0, middleTo - middleFrom, height()), middle);
        }
        painter.drawImage(QRect(0, 0, left.width(), height()), left);
        painter.drawImage(QRect(middleTo, 0, right.width(), height()), right);
    }
    return SetImage(state, composed);
}

void TCvBitmapButton::SetPaintMode(TPaintMode mode) {
    paintMode_ = mode;
    Changed();
}

void TCvBitmapButton::SetPressed(bool latched) {
    latched_ = latched;
    update();
}
void TCvBitmapButton::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}
void TCvBitmapButton::SetFontColor(const QColor& color) {
    fontColor_ = color;
    update();
}
void TCvBitmapButton::SetDisabledFontColor(const QColor& color) {
    disabledFontColor_ = color;
    update();
}

void TCvBitmapButton::EndUpdate() {
    // An unmatched EndUpdate at depth 0 is ignored; only the call that brings the depth back to 0
    // triggers the deferred update.
    if (updateDepth_ > 0 && --updateDepth_ == 0) Changed();
}

void TCvBitmapButton::Changed() {
    if (updateDepth_ > 0) return;
    UpdateRegion();
    update();
}

// Priority is disabled, then pressed (held with the pointer over it, or latched), then hover. A
// press dragged off the button shows normal, and a state without its own image also shows normal,
// which may itself be null.
TCvBitmapButton::State TCvBitmapButton::ShownState() const {
    State state = stNormal;
    if (!isEnabled()) {
        state = stDisabled;
    } else if ((held_ && mouseOver_) || latched_) {
        state = stPressed;
    } else if (mouseOver_) {
        state = stHover;
    }
    if (images_[state].isNull()) state = stNormal;
    return state;
}

QRegion TCvBitmapButton::ClickRegion() const {
    // Any mode other than crop, or a missing normal image, clicks on the whole rectangle.
    if (paintMode_ != pmCrop || images_[stNormal].isNull()) return QRegion(rect());
    const QImage& image = images_[stNormal];
    return TCvColorKeyRegion::Build(image, image.pixel(0, 0));
}

void TCvBitmapButton::UpdateRegion() {
    if (paintMode_ == pmCrop && !images_[stNormal].isNull()) {
        // The mask clips both painting and mouse hits to the non-key pixels of the normal image.
        setMask(ClickRegion());
    } else {
        clearMask();
    }
}

void TCvBitmapButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const State state = ShownState();
    const QImage& image = images_[state];
    if (image.isNull()) {
        // A state with no image at all, normal included, paints solid kNoImageColor.
        painter.fillRect(rect(), QColor::fromRgb(kNoImageColor));
    } else if (paintMode_ == pmTransparent) {
        painter.drawImage(0, 0, KeyedImage(image));
    } else {
        painter.drawImage(QPoint(0, 0), image, QRect(QPoint(0, 0), size()));
    }
    if (caption_.isEmpty()) return;
    QRect textRect = rect();
    // The caption moves one pixel down and right with the pressed look; TextShowMnemonic
    // underlines the character after "&".
    if (state == stPressed && isEnabled()) textRect.translate(1, 1);
    painter.setPen(isEnabled() ? fontColor_ : disabledFontColor_);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                     caption_);
}

void TCvBitmapButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        held_ = true;
        update();
        emit MouseDown(event);
        if (autoRepeat_) repeatTimer_.start(kRepeatDelayMs);
    } else if (event->button() == Qt::RightButton) {
        emit RightMouseDown(event);
    }
}

void TCvBitmapButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const bool wasHeld = held_;
        held_ = false;
        repeatTimer_.stop();
        update();
        emit MouseUp(event);
        // Click needs both a press that began on this button and a release inside its rectangle,
        // so pressing elsewhere and releasing here does nothing.
        if (wasHeld && rect().contains(event->position().toPoint())) emit Click();
    } else if (event->button() == Qt::RightButton) {
        emit RightMouseUp(event);
    }
}

void TCvBitmapButton::mouseMoveEvent(QMouseEvent* event) {
    const bool over = rect().contains(event->position().toPoint());
    if (over != mouseOver_) {
        mouseOver_ = over;
        update();
    }
}

void TCvBitmapButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // Not calling the base means the second press of a double click never reaches mousePressEvent,
    // so held_ stays false and the release that follows emits no second Click.
    if (event->button() == Qt::LeftButton) emit DblClick();
}

void TCvBitmapButton::enterEvent(QEnterEvent*) {
    mouseOver_ = true;
    update();
    emit MouseEnter();
}

void TCvBitmapButton::leaveEvent(QEvent*) {
    mouseOver_ = false;
    update();
    emit MouseLeave();
}

void TCvBitmapButton::resizeEvent(QResizeEvent*) {
    UpdateRegion();
}

void TCvBitmapButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Any enable change drops a press in progress and stops repeats, so no Click fires from a
        // press made before the change.
        held_ = false;
        repeatTimer_.stop();
        update();
    }
    QWidget::changeEvent(event);
}
