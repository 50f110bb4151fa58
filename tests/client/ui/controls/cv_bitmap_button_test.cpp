#include "cv_bitmap_button.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "../../qt_test_app.h"

namespace {

constexpr QSize kSize(20, 10);

QImage Filled(QColor color, QSize size = kSize) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

class BitmapButton : public ::testing::Test {
  protected:
    QApplication& app = TestApp();  // before any widget member
    void SetUp() override {
        TestApp();
        button.resize(kSize);
    }
    TCvBitmapButton button;
};

TEST_F(BitmapButton, AcceptsStateImagesOnlyAtExactlyItsSize) {
    EXPECT_TRUE(button.SetImage(TCvBitmapButton::stNormal, Filled(Qt::blue)));
    EXPECT_FALSE(button.SetImage(TCvBitmapButton::stHover, Filled(Qt::red, {21, 10})));
    EXPECT_FALSE(button.SetImage(TCvBitmapButton::stHover, QImage()));
    EXPECT_TRUE(button.Image(TCvBitmapButton::stHover).isNull());
    EXPECT_FALSE(button.SetImage(TCvBitmapButton::stNormal, Filled(Qt::red, {20, 9})));
    EXPECT_EQ(button.Image(TCvBitmapButton::stNormal).pixel(0, 0), QColor(Qt::blue).rgb());
}

TEST_F(BitmapButton, ShownStateFollowsMouseLatchAndEnabled) {
    button.SetImage(TCvBitmapButton::stNormal, Filled(Qt::blue));
    button.SetImage(TCvBitmapButton::stHover, Filled(Qt::green));
    button.SetImage(TCvBitmapButton::stPressed, Filled(Qt::red));
    button.SetImage(TCvBitmapButton::stDisabled, Filled(Qt::gray));
    button.show();
    EXPECT_EQ(button.ShownState(), TCvBitmapButton::stNormal);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.ShownState(), TCvBitmapButton::stHover);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button.ShownState(), TCvBitmapButton::stPressed);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button.ShownState(), TCvBitmapButton::stHover);
    button.SetPressed(true);
    EXPECT_EQ(button.ShownState(), TCvBitmapButton::stPressed);
    button.setEnabled(false);
    EXPECT_EQ(button.ShownState(), TCvBitmapButton::stDisabled);
}

TEST_F(BitmapButton, MissingStateImagesFallBackToNormal) {
    button.SetImage(TCvBitmapButton::stNormal, Filled(Qt::blue));
    button.SetPressed(true);
    EXPECT_EQ(button.ShownState(), TCvBitmapButton::stNormal);
    button.setEnabled(false);
    EXPECT_EQ(button.ShownState(), TCvBitmapButton::stNormal);
}

TEST_F(BitmapButton, ClickFiresOnlyWhenReleasedOverTheButton) {
    int clicks = 0;
    QObject::connect(&button, &TCvBitmapButton::Click, [&] { ++clicks; });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(clicks, 1);
}

TEST_F(BitmapButton, CropModeCutsTheButtonToItsImageShape) {
    QImage image = Filled(QColor(255, 0, 255));
    for (int y = 2; y < 8; ++y) {
        for (int x = 4; x < 16; ++x) image.setPixel(x, y, qRgb(10, 20, 30));
    }
    button.SetImage(TCvBitmapButton::stNormal, image);
    EXPECT_EQ(button.ClickRegion(), QRegion(button.rect()));
    button.SetPaintMode(pmCrop);
    const QRegion region = button.ClickRegion();
    EXPECT_TRUE(region.contains(QPoint(4, 2)));
    EXPECT_TRUE(region.contains(QPoint(15, 7)));
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
    EXPECT_FALSE(region.contains(QPoint(16, 5)));
    EXPECT_EQ(button.mask(), region);
    button.SetPaintMode(pmNormal);
    EXPECT_TRUE(button.mask().isEmpty());
}

TEST_F(BitmapButton, TemplatePiecesAreComposedToTheButtonSize) {
    const QImage left = Filled(Qt::red, {3, 10}), middle = Filled(Qt::green, {1, 10}),
                 right = Filled(Qt::blue, {4, 10});
    ASSERT_TRUE(button.SetTemplateImage(TCvBitmapButton::stNormal, left, middle, right));
    const QImage composed = button.Image(TCvBitmapButton::stNormal);
    EXPECT_EQ(composed.pixel(2, 5), QColor(Qt::red).rgb());
    EXPECT_EQ(composed.pixel(3, 5), QColor(Qt::green).rgb());
    EXPECT_EQ(composed.pixel(15, 5), QColor(Qt::green).rgb());
    EXPECT_EQ(composed.pixel(16, 5), QColor(Qt::blue).rgb());
    EXPECT_FALSE(button.SetTemplateImage(TCvBitmapButton::stHover, left, QImage(), right));
    EXPECT_TRUE(button.Image(TCvBitmapButton::stHover).isNull());
}

}  // namespace
