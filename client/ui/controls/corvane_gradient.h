#pragma once

#include <QColor>
#include <QImage>
#include <array>

class QPainter;
class QRect;

enum TGradientStyle {
    gsRadialC,
    gsRadialT,
    gsRadialB,
    gsRadialL,
    gsRadialR,
    gsRadialTL,
    gsRadialTR,
    gsRadialBL,
    gsRadialBR,
    gsLinearH,
    gsLinearV,
    gsReflectedH,
    gsReflectedV,
    gsDiagonalLF,
    gsDiagonalLB,
    gsDiagonalRF,
    gsDiagonalRB,
    gsArrowL,
    gsArrowR,
    gsArrowU,
    gsArrowD,
    gsDiamond,
    gsButterfly
};

// A 256-entry colour ramp and the small pattern bitmap one of the 23 styles draws from it;
// owners stretch the pattern over the area they fill. Recomputed on every property change.
// UI thread only (it is a plain value object).
class TCorvaneGradient {
  public:
    TCorvaneGradient();

    void SetColorBegin(const QColor& color);
    void SetColorEnd(const QColor& color);
    void SetStyle(TGradientStyle style);
    void SetShift(int shift);        // -100..100, clamped
    void SetRotation(int rotation);  // -100..100, clamped
    void SetReverse(bool reverse);

    QColor ColorBegin() const { return begin_; }
    QColor ColorEnd() const { return end_; }
    TGradientStyle Style() const { return style_; }
    const std::array<QRgb, 256>& Ramp() const { return ramp_; }
    const QImage& Pattern() const { return pattern_; }

    // Ramp entry used at pattern pixel (x, y) for the style, and the pattern's size.
    static int PatternEntry(TGradientStyle style, int x, int y);
    static QSize PatternSize(TGradientStyle style);

    void Paint(QPainter& painter, const QRect& area) const;

  private:
    void Update();
    void UpdateRamp();
    void UpdatePattern();

    QColor begin_;
    QColor end_;
    TGradientStyle style_ = gsLinearV;
    int shift_ = 0;
    int rotation_ = 0;
    bool reverse_ = false;
    std::array<QRgb, 256> ramp_{};
    QImage pattern_;
};
