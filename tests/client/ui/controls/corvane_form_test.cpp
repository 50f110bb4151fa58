#include "corvane_form.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include "../../qt_test_app.h"
#include "corvane_list_view.h"
#include "cv_image_list.h"

namespace {

TCvImageList CloseImages() {
    TCvImageList list({15, 15});
    QImage strip(30, 15, QImage::Format_RGB32);
    strip.fill(Qt::magenta);
    list.Add(strip);
    return list;
}

TEST(CorvaneForm, TheCloseImageClosesOnlyWhenReleasedOnIt) {
    TestApp();
    const TCvImageList close = CloseImages();
    TCorvaneForm form;
    form.SetBorderStyle(TCorvaneForm::bsSingle);
    form.SetClientSize({200, 100});
    form.SetCloseButtonImages(&close);
    form.show();
    EXPECT_EQ(form.size(), QSize(200 + 2 * form.BorderWidth(),
                                 100 + 2 * form.BorderWidth() + form.TitleHeight()));
    const QPoint onClose = form.CloseButtonRect().center();
    QTest::mousePress(&form, Qt::LeftButton, {}, onClose);
    QTest::mouseRelease(&form, Qt::LeftButton, {}, QPoint(20, 50));
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(&form, Qt::LeftButton, {}, onClose);
    EXPECT_FALSE(form.isVisible());
}

TEST(CorvaneForm, FullWindowMovingDragsByTheClientArea) {
    TestApp();
    TCorvaneForm form(nullptr, true);
    form.SetClientSize({200, 100});
    form.move(100, 100);
    form.show();
    const QPoint start = form.pos();
    form.SetFullWindowMoving(true);
    QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(50, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 70), form.mapToGlobal(QPointF(80, 70)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&form, &move);
    QTest::mouseRelease(&form, Qt::LeftButton, {}, QPoint(80, 70));
    EXPECT_EQ(form.pos(), start + QPoint(30, 20));
}

TEST(CorvaneListView, CustomHeaderIsFilledWithTheHeaderColour) {
    TestApp();
    TCorvaneListView list;
    list.setColumnCount(2);
    list.setHeaderLabels({"Name", "Number"});
    list.SetHeaderColors(QColor(10, 200, 30), Qt::black, Qt::white, Qt::gray);
    list.SetHeaderDrawType(hdtCustom);
    list.resize(200, 100);
    list.show();
    const QImage shot = list.grab().toImage();
    const QPoint inside = list.header()->geometry().center();
    EXPECT_EQ(QColor(shot.pixel(inside.x() - 40, inside.y() - 3)), QColor(10, 200, 30));
}

}  // namespace
