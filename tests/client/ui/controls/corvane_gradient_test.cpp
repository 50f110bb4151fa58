#include "corvane_gradient.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TCorvaneGradient Ramp(QColor begin, QColor end, int shift, int rotation, bool reverse = false) {
    TCorvaneGradient g;
    g.SetColorBegin(begin);
    g.SetColorEnd(end);
    g.SetShift(shift);
    g.SetRotation(rotation);
    g.SetReverse(reverse);
    return g;
}

TEST(CorvaneGradient, PlainRampRunsFromBeginToEndWithIntegerSteps) {
    const auto g = Ramp(QColor(0, 0, 0), QColor(255, 100, 10), 0, 0);
    EXPECT_EQ(g.Ramp()[0], qRgb(0, 0, 0));
    EXPECT_EQ(g.Ramp()[128], qRgb(128, 100 * 128 / 255, 10 * 128 / 255));
    EXPECT_EQ(g.Ramp()[255], qRgb(255, 100, 10));
}

TEST(CorvaneGradient, ShiftHundredIsTheFlatEndColour) {
    const auto g = Ramp(QColor(10, 20, 30), QColor(200, 100, 50), 100, 0);
    for (QRgb entry : g.Ramp()) ASSERT_EQ(entry, qRgb(200, 100, 50));
}

TEST(CorvaneGradient, RotationHundredReversesTheRamp) {
    const auto g = Ramp(QColor(0, 0, 0), QColor(255, 255, 255), 0, 100);
    EXPECT_EQ(g.Ramp()[0], qRgb(255, 255, 255));
    EXPECT_EQ(g.Ramp()[255], qRgb(0, 0, 0));
}

TEST(CorvaneGradient, PartialRotationRisesThenFalls) {
    // rotation 50: l = 128, rising over 127 entries, falling back over the rest
    const auto g = Ramp(QColor(0, 0, 0), QColor(254, 254, 254), 0, 50);
    EXPECT_EQ(g.Ramp()[0], qRgb(0, 0, 0));
    EXPECT_EQ(g.Ramp()[127], qRgb(254, 254, 254));
    EXPECT_EQ(g.Ramp()[255], qRgb(0, 0, 0));
}

TEST(CorvaneGradient, NegativeRotationsStayDefined) {
    const auto half = Ramp(QColor(0, 0, 0), QColor(255, 255, 255), 0, -50);
    EXPECT_EQ(half.Ramp()[0], qRgb(255, 255, 255));
    EXPECT_EQ(half.Ramp()[128], qRgb(0, 0, 0));
    EXPECT_EQ(half.Ramp()[255], qRgb(255, 255, 255));
    const auto full = Ramp(QColor(0, 0, 0), QColor(255, 255, 255), 0, -100);
    EXPECT_EQ(full.Ramp()[0], qRgb(255, 255, 255));
    EXPECT_EQ(full.Ramp()[255], qRgb(0, 0, 0));
}

TEST(CorvaneGradient, ReverseExchangesTheColours) {
    const auto g = Ramp(QColor(0, 0, 0), QColor(255, 255, 255), 0, 0, true);
    EXPECT_EQ(g.Ramp()[0], qRgb(255, 255, 255));
    EXPECT_EQ(g.Ramp()[255], qRgb(0, 0, 0));
}

TEST(CorvaneGradient, PatternEntriesOfSelectedStyles) {
    struct Case {
        TGradientStyle style;
        int x, y, entry;
    };
    const Case cases[] = {
        {gsRadialC, 180, 180, 0},     {gsRadialC, 181, 180, 0},  {gsRadialC, 0, 0, 255},
        {gsRadialC, 361, 361, 255},   {gsRadialTL, 30, 40, 50},  {gsRadialBR, 180, 180, 0},
        {gsLinearH, 77, 0, 77},       {gsLinearV, 0, 200, 200},  {gsReflectedH, 0, 0, 255},
        {gsReflectedH, 0, 256, 0},    {gsDiagonalRF, 0, 0, 255}, {gsDiamond, 127, 127, 1},
        {gsButterfly, 128, 255, 255}, {gsArrowL, 128, 127, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TCorvaneGradient::PatternEntry(c.style, c.x, c.y), c.entry)
            << c.style << " at " << c.x << "," << c.y;
    }
}

TEST(CorvaneGradient, EveryStyleDrawsItsRampIntoItsPattern) {
    TCorvaneGradient g = Ramp(QColor(0, 0, 0), QColor(255, 0, 0), 0, 0);
    for (int s = gsRadialC; s <= gsButterfly; ++s) {
        const auto style = static_cast<TGradientStyle>(s);
        g.SetStyle(style);
        ASSERT_EQ(g.Pattern().size(), TCorvaneGradient::PatternSize(style)) << s;
        const QSize size = g.Pattern().size();
        for (int y = 0; y < size.height(); y += 7) {
            for (int x = 0; x < size.width(); x += 7) {
                ASSERT_EQ(g.Pattern().pixel(x, y),
                          g.Ramp()[TCorvaneGradient::PatternEntry(style, x, y)]);
            }
        }
    }
}

}  // namespace
