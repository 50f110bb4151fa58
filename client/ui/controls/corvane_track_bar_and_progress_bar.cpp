/*
 * Combines a slider thumb and a progress meter on one band. The thumb shows trackPosition_ and the
 * meter fills up to progressPosition_, both kept within min_..max_. PositionToPixel and
 * PixelToPosition map values to and from pixels between StartPixel and EndPixel, which sit half a
 * thumb in from each end. Oriented swaps x and y, so the geometry is written once in along/across
 * terms. Mouse drags, releases on the band and arrow-key releases move the thumb and emit Change.
 * The progress position changes only through its setter.
 */
#include "corvane_track_bar_and_progress_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
constexpr QSize kDefaultSize(100, 28);
constexpr int kThumbMargin = 4;  // thumb ends this far from the edges across the band
constexpr int kCornerRadius = 3;
constexpr int kFocusMargin = 3;
constexpr int kMeterInset = 2;
constexpr int kTickLength = 3;

// Blends each RGB channel linearly and rounds it; alpha is not carried over. For example, a red
// channel going from 0 to 255 at step 1 of 4 gives lround(63.75) = 64. Zero or negative steps
// return the start colour, which avoids dividing by zero.
QColor Step(const QColor& from, const QColor& to, int step, int steps) {
    if (steps <= 0) return from;
    const auto channel = [&](int a, int b) {
        return a + static_cast<int>(std::lround(static_cast<double>(b - a) * step / steps));
    };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}
}  // namespace

TCorvaneTrackBarAndProgressBar::TCorvaneTrackBarAndProgressBar(QWidget* parent)
    : TCvTransparentControl(parent) {
    resize(kDefaultSize);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Aggregate initialisation fills the fields of Colors in their declaration order.
    colors_ = {Qt::blue,  Qt::gray,  Qt::blue,
               Qt::white, Qt::gray,  Qt::gray,
               Qt::blue,  Qt::white, QColor(Qt::darkBlue),
               Qt::white, Qt::black, Qt::gray,
               Qt::gray,  Qt::gray,  Qt::white,
               Qt::red};
}

void TCorvaneTrackBarAndProgressBar::SetRange(int min, int max) {
    min_ = min;
    // A maximum below the minimum is raised to the minimum, so the range is never inverted. Both
    // positions are then clamped into the new range.
    max_ = std::max(min, max);
    trackPosition_ = std::clamp(trackPosition_, min_, max_);
    progressPosition_ = std::clamp(progressPosition_, min_, max_);
    update();
}

void TCorvaneTrackBarAndProgressBar::SetTrackBarPosition(int position) {
    // Out-of-range positions are ignored rather than clamped, unlike the progress setter, so arrow
    // keys stop at the ends.
    if (position < min_ || position > max_) return;
    trackPosition_ = position;
    update();
}

void TCorvaneTrackBarAndProgressBar::SetProgressBarPosition(int position) {
    progressPosition_ = std::clamp(position, min_, max_);
    update();
}

void TCorvaneTrackBarAndProgressBar::SetOrientation(Qt::Orientation orientation) {
    orientation_ = orientation;
    update();
}
void TCorvaneTrackBarAndProgressBar::SetReversePosition(bool on) {
    reverse_ = on;
    update();
}
void TCorvaneTrackBarAndProgressBar::SetFrequency(int frequency) {
    frequency_ = std::max(0, frequency);
    update();
}
void TCorvaneTrackBarAndProgressBar::SetTickMarks(TickMarks marks) {
    tickMarks_ = marks;
    update();
}
void TCorvaneTrackBarAndProgressBar::SetColors(const Colors& colors) {
    colors_ = colors;
    update();
}

int TCorvaneTrackBarAndProgressBar::ThumbSize() const {
    // The thumb's length along the band comes from the widget's thickness across it. For example,
    // a thickness of 28 gives (28-8)/2+1 = 11.
    return (Across() - 8) / 2 + 1;
}
int TCorvaneTrackBarAndProgressBar::StartPixel() const {
    // With an 11-pixel thumb the start is 6 and the end is Length - 5. For the default length of
    // 100, values map onto pixels 6..95.
    return ThumbSize() / 2 + 1;
}
int TCorvaneTrackBarAndProgressBar::EndPixel() const {
    return Length() - ThumbSize() / 2;
}

int TCorvaneTrackBarAndProgressBar::PositionToPixel(int position) const {
    const int c = StartPixel(), e = EndPixel();
    // For example, with range 0..10 on pixels 6..95, position 5 gives lround(8.9*5) = 45, which is
    // pixel 51, or 95-45 = 50 when reversed. A single-value range pins every position to the start
    // pixel, or to the end pixel when reversed.
    const int offset = max_ == min_
                           ? 0
                           : static_cast<int>(std::lround(static_cast<double>(e - c) /
                                                          (max_ - min_) * (position - min_)));
    return reverse_ ? e - offset : c + offset;
}

int TCorvaneTrackBarAndProgressBar::PixelToPosition(int pixel) const {
    const int c = StartPixel(), e = EndPixel();
    // A widget too short to have a span returns min_. Clamping the pixel makes clicks beyond
    // either end give the range limits. For example, pixel 51 on 6..95 for 0..10 gives
    // lround(45*10/89) = 5.
    if (e <= c) return min_;
    pixel = std::clamp(pixel, c, e);
    const int distance = reverse_ ? e - pixel : pixel - c;
    return min_ +
           static_cast<int>(std::lround(static_cast<double>(distance) * (max_ - min_) / (e - c)));
}

QRect TCorvaneTrackBarAndProgressBar::Oriented(int along, int across, int alongSize,
                                               int acrossSize) const {
    return Horizontal() ? QRect(along, across, alongSize, acrossSize)
                        : QRect(across, along, acrossSize, alongSize);
}

QRect TCorvaneTrackBarAndProgressBar::BandRect() const {
    // The band is roughly the middle third across: a thickness of 28 gives an inset of 10 and a
    // band 8 pixels thick, never less than 1.
    const int inset = Across() / 3 + 1;
    return Oriented(0, inset, Length(), std::max(1, Across() - 2 * inset));
}

QRect TCorvaneTrackBarAndProgressBar::ThumbRect() const {
    const int t = ThumbSize();
    const int centre = PositionToPixel(trackPosition_);
    // The thumb starts half its length plus one before the position's pixel; for example, centre
    // 51 with an 11-pixel thumb starts at 45. Across the widget it stays kThumbMargin in from both
    // sides.
    return Oriented(centre - t / 2 - 1, kThumbMargin, t, Across() - 2 * kThumbMargin);
}

void TCorvaneTrackBarAndProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBackground(painter);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const bool enabled = isEnabled();
    const QRect band = BandRect();
    painter.setPen(enabled ? colors_.slideBorder : colors_.disabledSlideBorder);
    painter.setBrush(enabled ? colors_.slideFace : colors_.disabledSlideFace);
    // The half-pixel inset keeps the antialiased one-pixel outline inside the band.
    painter.drawRoundedRect(QRectF(band).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                            kCornerRadius);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        const int m = kFocusMargin;
        painter.drawRect(Horizontal() ? band.adjusted(0, -m, -1, m - 1)
                                      : band.adjusted(-m, 0, m - 1, -1));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);

    // The meter, one line across the band per pixel, stepping from the begin colour.
    const QRect meter = band.adjusted(kMeterInset, kMeterInset, -kMeterInset, -kMeterInset);
    const int c = StartPixel(), e = EndPixel();
    const int level = PositionToPixel(progressPosition_);
    const int from = reverse_ ? e : c;
    const int direction = reverse_ ? -1 : 1;
    // One line is drawn per pixel, from the start end up to and including the level, so a progress
    // of min_ still draws one line. The step counts from 0, so the colour reaches meterEnd only at
    // a full meter. Multiplying by direction lets the same test stop the loop in both directions.
    for (int p = from, step = 0; direction * (level - p) >= 0; p += direction, ++step) {
        painter.setPen(Step(colors_.meterBegin, colors_.meterEnd, step, e - c));
        if (Horizontal()) {
            painter.drawLine(p, meter.top(), p, meter.bottom());
        } else {
            painter.drawLine(meter.left(), p, meter.right(), p);
        }
    }

    // Disabled colours win over pressed ones, and pressed ones win over hover.
    QColor border = colors_.thumbBorder, face = colors_.thumbFace;
    if (!enabled) {
        border = colors_.disabledThumbBorder;
        face = colors_.disabledThumbFace;
    } else if (dragging_) {
        border = colors_.downThumbBorder;
        face = colors_.downThumbFace;
    } else if (overThumb_) {
        border = colors_.overThumbBorder;
        face = colors_.overThumbFace;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(border);
    painter.setBrush(face);
    painter.drawRoundedRect(QRectF(ThumbRect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                            kCornerRadius);
    painter.setRenderHint(QPainter::Antialiasing, false);

    painter.setPen(enabled ? colors_.tick : colors_.disabledTick);
    const int steps = max_ - min_;
    for (int i = 0; i <= steps; ++i) {
        // With frequency 0 every value gets a tick. Otherwise every frequency-th value from the
        // minimum gets one, plus the last value. For example, range 0..10 with frequency 3 ticks
        // 0, 3, 6, 9 and 10.
        if (!(frequency_ == 0 || i % frequency_ == 0 || i == steps)) continue;
        const int along =
            (steps == 0 ? 0
                        : static_cast<int>(std::lround(static_cast<double>(e - c) / steps * i))) +
            c - 1;
        // tmBottomRight suppresses the top or left ticks and tmTopLeft suppresses the bottom or
        // right ones; any other value draws both.
        if (tickMarks_ != tmBottomRight) {
            painter.drawLine(Oriented(along, 0, 1, kTickLength).topLeft(),
                             Oriented(along, 0, 1, kTickLength).bottomRight());
        }
        if (tickMarks_ != tmTopLeft) {
            const QRect tick = Oriented(along, Across() - kTickLength, 1, kTickLength);
            painter.drawLine(tick.topLeft(), tick.bottomRight());
        }
    }
}

// Converting the pixel to a position snaps the thumb to a whole value. Change is emitted on every
// call, even when the position did not change.
void TCorvaneTrackBarAndProgressBar::MoveTo(int pixel) {
    trackPosition_ = PixelToPosition(pixel);
    update();
    emit Change();
}

void TCorvaneTrackBarAndProgressBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A press off the thumb starts no drag; only the release on the band moves the thumb.
    if (ThumbRect().contains(event->position().toPoint())) {
        setFocus(Qt::MouseFocusReason);
        dragging_ = true;
        update();
    }
}

void TCorvaneTrackBarAndProgressBar::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (dragging_) {
        // While dragging, the thumb follows the pointer even outside the widget, because
        // PixelToPosition clamps the pixel. Mouse tracking delivers moves without a button held,
        // which drives the hover state below.
        MoveTo(Along(p));
        return;
    }
    const bool over = ThumbRect().contains(p);
    if (over != overThumb_) {
        overThumb_ = over;
        update();
    }
}

void TCorvaneTrackBarAndProgressBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const bool wasDragging = dragging_;
    dragging_ = false;
    // A release on the band moves the thumb there whether or not a drag happened, so clicking the
    // band jumps to that point. A drag that ends off the band keeps its last position and only
    // repaints to drop the pressed colours.
    if (BandRect().contains(event->position().toPoint())) {
        MoveTo(Along(event->position().toPoint()));
    } else if (wasDragging) {
        update();
    }
}

// Keys act on release. Left and Down step -1, and Right and Up step +1, whatever the orientation
// or reverse setting. At the range ends SetTrackBarPosition ignores the step, yet Change is still
// emitted.
void TCorvaneTrackBarAndProgressBar::keyReleaseEvent(QKeyEvent* event) {
    int delta = 0;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            delta = -1;
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            delta = 1;
            break;
        default:
            TCvTransparentControl::keyReleaseEvent(event);
            return;
    }
    SetTrackBarPosition(trackPosition_ + delta);
    emit Change();
}

void TCorvaneTrackBarAndProgressBar::leaveEvent(QEvent*) {
    // Clears the hover state when the pointer leaves, so the thumb does not keep its hover
    // colours.
    if (overThumb_) {
        overThumb_ = false;
        update();
    }
}
