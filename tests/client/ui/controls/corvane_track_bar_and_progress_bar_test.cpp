#include "corvane_track_bar_and_progress_bar.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "../../qt_test_app.h"

namespace {

class TrackBar : public ::testing::Test {
  protected:
    QApplication& app = TestApp();  // before any widget member
    void SetUp() override {
        TestApp();
        bar.resize(110, 20);
    }
    TCorvaneTrackBarAndProgressBar bar;
};

TEST_F(TrackBar, GeometryOfTheMainWindowVolumeBar) {
    EXPECT_EQ(bar.ThumbSize(), 7);  // (20 - 8) / 2 + 1
    EXPECT_EQ(bar.StartPixel(), 4);
    EXPECT_EQ(bar.EndPixel(), 107);
    EXPECT_EQ(bar.PositionToPixel(0), 4);
    EXPECT_EQ(bar.PositionToPixel(50), 56);  // 4 + round(103 / 100 * 50)
    EXPECT_EQ(bar.PositionToPixel(100), 107);
}

TEST_F(TrackBar, PixelsMapBackToPositionsClampedToTheBand) {
    struct Case {
        int pixel, position;
    };
    for (const Case c :
         {Case{4, 0}, Case{56, 50}, Case{107, 100}, Case{-20, 0}, Case{500, 100}, Case{5, 1}}) {
        EXPECT_EQ(bar.PixelToPosition(c.pixel), c.position) << c.pixel;
    }
    bar.SetReversePosition(true);
    EXPECT_EQ(bar.PixelToPosition(4), 100);
    EXPECT_EQ(bar.PositionToPixel(0), 107);
}

TEST_F(TrackBar, RangeOffsetAndEmptyRange) {
    bar.SetRange(10, 20);
    EXPECT_EQ(bar.PositionToPixel(10), bar.StartPixel());
    EXPECT_EQ(bar.PositionToPixel(20), bar.EndPixel());
    EXPECT_EQ(bar.PixelToPosition(bar.EndPixel()), 20);
    bar.SetRange(5, 5);
    EXPECT_EQ(bar.PositionToPixel(5), bar.StartPixel());
}

TEST_F(TrackBar, PositionsOutsideTheRangeAreIgnored) {
    bar.SetTrackBarPosition(40);
    bar.SetTrackBarPosition(101);
    bar.SetTrackBarPosition(-1);
    EXPECT_EQ(bar.TrackBarPosition(), 40);
}

TEST_F(TrackBar, ArrowKeysStepByOneAndReportTheChange) {
    bar.SetTrackBarPosition(40);
    QSignalSpy changes(&bar, &TCorvaneTrackBarAndProgressBar::Change);
    QTest::keyRelease(&bar, Qt::Key_Right);
    QTest::keyRelease(&bar, Qt::Key_Up);
    QTest::keyRelease(&bar, Qt::Key_Left);
    EXPECT_EQ(bar.TrackBarPosition(), 41);
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(TrackBar, DraggingTheThumbFollowsTheMouse) {
    bar.show();
    QSignalSpy changes(&bar, &TCorvaneTrackBarAndProgressBar::Change);
    const QPoint thumb(bar.PositionToPixel(0), 10);
    QTest::mousePress(&bar, Qt::LeftButton, {}, thumb);
    QMouseEvent move(QEvent::MouseMove, QPointF(56, 10), QPointF(56, 10), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&bar, &move);
    EXPECT_EQ(bar.TrackBarPosition(), 50);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(107, 10));
    EXPECT_EQ(bar.TrackBarPosition(), 100);
    EXPECT_EQ(changes.count(), 2);
}

}  // namespace
