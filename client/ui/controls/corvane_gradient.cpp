#include "corvane_gradient.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

struct Rgb {
    int r, g, b;
};

Rgb ToRgb(const QColor& c) {
    return {c.red(), c.green(), c.blue()};
}

QRgb Mix(const Rgb& from, const Rgb& delta, int numerator, int denominator, int sign) {
    return qRgb(from.r + sign * delta.r * numerator / denominator,
                from.g + sign * delta.g * numerator / denominator,
                from.b + sign * delta.b * numerator / denominator);
}

// Rounded multiply-divide (halves away from zero), the way the rotation length is defined.
int MulDiv(int a, int b, int c) {
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

int Radial(int dx, int dy) {
    return static_cast<int>(std::lround(std::sqrt(static_cast<double>(dx * dx + dy * dy))));
}

int CentredAxis(int v) {
    return v <= 180 ? 180 - v : v - 181;
}

}  // namespace

TCorvaneGradient::TCorvaneGradient() : begin_(Qt::white), end_(Qt::black) {
    Update();
}

void TCorvaneGradient::SetColorBegin(const QColor& color) {
    begin_ = color;
    Update();
}
void TCorvaneGradient::SetColorEnd(const QColor& color) {
    end_ = color;
    Update();
}
void TCorvaneGradient::SetStyle(TGradientStyle style) {
    style_ = style;
    UpdatePattern();
}
void TCorvaneGradient::SetShift(int shift) {
    shift_ = std::clamp(shift, -100, 100);
    Update();
}
void TCorvaneGradient::SetRotation(int rotation) {
    rotation_ = std::clamp(rotation, -100, 100);
    Update();
}
void TCorvaneGradient::SetReverse(bool reverse) {
    reverse_ = reverse;
    Update();
}

void TCorvaneGradient::Update() {
    UpdateRamp();
    UpdatePattern();
}

void TCorvaneGradient::UpdateRamp() {
    Rgb begin = ToRgb(reverse_ ? end_ : begin_);
    Rgb end = ToRgb(reverse_ ? begin_ : end_);
    if (shift_ > 0) {
        begin = {begin.r + (end.r - begin.r) * shift_ / 100,
                 begin.g + (end.g - begin.g) * shift_ / 100,
                 begin.b + (end.b - begin.b) * shift_ / 100};
    } else if (shift_ < 0) {
        end = {end.r + (end.r - begin.r) * shift_ / 100, end.g + (end.g - begin.g) * shift_ / 100,
               end.b + (end.b - begin.b) * shift_ / 100};
    }
    const Rgb delta{end.r - begin.r, end.g - begin.g, end.b - begin.b};
    const int l = MulDiv(255, rotation_, 100);
    for (int i = 0; i < 256; ++i) {
        if (l == 0) {
            ramp_[i] = Mix(begin, delta, i, 255, 1);
        } else if (l > 0) {
            ramp_[i] =
                i < 255 - l ? Mix(begin, delta, i, 255 - l, 1) : Mix(begin, delta, 255 - i, l, 1);
        } else if (i < -l) {
            ramp_[i] = Mix(end, delta, i, -l, -1);
        } else {
            // At rotation -100 the rising part has no length: the ramp ends at begin.
            ramp_[i] =
                255 + l == 0 ? Mix(begin, delta, 0, 1, 1) : Mix(end, delta, 255 - i, 255 + l, -1);
        }
    }
}

QSize TCorvaneGradient::PatternSize(TGradientStyle style) {
    switch (style) {
        case gsRadialC:
            return {362, 362};
        case gsRadialT:
        case gsRadialB:
            return {362, 181};
        case gsRadialL:
        case gsRadialR:
            return {181, 362};
        case gsRadialTL:
        case gsRadialTR:
        case gsRadialBL:
        case gsRadialBR:
            return {181, 181};
        case gsLinearH:
            return {256, 1};
        case gsLinearV:
            return {1, 256};
        case gsReflectedH:
            return {1, 512};
        case gsReflectedV:
            return {512, 1};
        case gsDiagonalLF:
        case gsDiagonalLB:
            return {128, 129};
        case gsArrowL:
        case gsArrowR:
            return {129, 256};
        case gsArrowU:
        case gsArrowD:
            return {256, 129};
        default:
            return {256, 256};
    }
}

int TCorvaneGradient::PatternEntry(TGradientStyle style, int x, int y) {
    int entry = 0;
    switch (style) {
        case gsRadialC:
            entry = Radial(CentredAxis(x), 180 - y);
            break;
        case gsRadialT:
            entry = Radial(CentredAxis(x), y);
            break;
        case gsRadialB:
            entry = Radial(CentredAxis(x), 180 - y);
            break;
        case gsRadialL:
            entry = Radial(x, CentredAxis(y));
            break;
        case gsRadialR:
            entry = Radial(180 - x, CentredAxis(y));
            break;
        case gsRadialTL:
            entry = Radial(x, y);
            break;
        case gsRadialTR:
            entry = Radial(180 - x, y);
            break;
        case gsRadialBL:
            entry = Radial(x, 180 - y);
            break;
        case gsRadialBR:
            entry = Radial(180 - x, 180 - y);
            break;
        case gsLinearH:
            entry = x;
            break;
        case gsLinearV:
            entry = y;
            break;
        case gsReflectedH:
            entry = y <= 255 ? 255 - y : y - 256;
            break;
        case gsReflectedV:
            entry = x <= 255 ? 255 - x : x - 256;
            break;
        case gsDiagonalLF:
            entry = x + y;
            break;
        case gsDiagonalLB:
            entry = 127 - x + y;
            break;
        case gsDiagonalRF:
            entry = std::abs(x + y - 255);
            break;
        case gsDiagonalRB:
            entry = std::abs(x - y);
            break;
        case gsArrowL:
            entry = (128 - x) + (y <= 127 ? 127 - y : y - 128);
            break;
        case gsArrowR:
            entry = x + (y <= 127 ? 127 - y : y - 128);
            break;
        case gsArrowU:
            entry = (x <= 127 ? 127 - x : x - 128) + (128 - y);
            break;
        case gsArrowD:
            entry = (x <= 127 ? 127 - x : x - 128) + y;
            break;
        case gsDiamond:
            if (y < 128)
                entry = x < 128 ? 255 - x - y : x - y;
            else
                entry = x < 128 ? y - x : x + y - 255;
            break;
        case gsButterfly:
            if (y < 128)
                entry = x < 128 ? 128 + x - y : 383 - x - y;
            else
                entry = x < 128 ? x + y - 128 : 128 - x + y;
            break;
    }
    return std::clamp(entry, 0, 255);
}

void TCorvaneGradient::UpdatePattern() {
    const QSize size = PatternSize(style_);
    pattern_ = QImage(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(pattern_.scanLine(y));
        for (int x = 0; x < size.width(); ++x) line[x] = ramp_[PatternEntry(style_, x, y)];
    }
}

void TCorvaneGradient::Paint(QPainter& painter, const QRect& area) const {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(area, pattern_);
    painter.restore();
}
