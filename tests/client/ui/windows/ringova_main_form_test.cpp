#include "ringova_main_form.h"

#include <gtest/gtest.h>

#include "../../qt_test_app.h"
#include "cv_bitmap_button.h"
#include "global_phone_variables.h"
#include "line_layout.h"

namespace {

TEST(LineLayout, PositionsOfTheThreeStyles) {
    const QPoint tavero[] = {{10, 50}, {75, 50}, {10, 80}, {75, 80}, {10, 110}, {75, 110}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(TLineLayout::Position(1, i, {10, 50}, {60, 20}), tavero[i]) << i;
        EXPECT_EQ(TLineLayout::Position(0, i, {10, 50}, {60, 20}), QPoint(10, 50 + 15 * i)) << i;
    }
    EXPECT_EQ(TLineLayout::LookName(0, 0, "normal"), "btn_top_line_normal");
    EXPECT_EQ(TLineLayout::LookName(0, 5, "ringing"), "btn_bottom_line_ringing");
    EXPECT_EQ(TLineLayout::LookName(0, 3, "normal"), "btn_middle_line_normal");
    EXPECT_EQ(TLineLayout::LookName(1, 0, "normal"), "btn_middle_line_normal");
}

class MainWindow : public ::testing::Test {
  protected:
    QApplication& app = TestApp();  // before any widget member
    void SetUp() override {
        TestApp();
        window.ApplyMainWindowSkin();
    }
    TGlobalPhoneVariables vars{QStringLiteral("/nonexistent")};
    TRingovaMainF window{vars};
};

TEST_F(MainWindow, BuiltInSkinGivesTheWindowItsShapeAndControls) {
    EXPECT_EQ(window.size(), QSize(304, 236));
    EXPECT_EQ(window.BorderStyle(), TCorvaneForm::bsNone);
    EXPECT_FALSE(window.mask().isEmpty());
    EXPECT_FALSE(window.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(window.mask().contains(QPoint(150, 118)));
    const auto* dial = vars.Skin().FindSkinControl<TCvBitmapButton>("SkinDialB");
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->geometry(), QRect(17, 74, 22, 23));
    EXPECT_FALSE(dial->Image(TCvBitmapButton::stNormal).isNull());
    EXPECT_EQ(dial->toolTip(), vars.Skin().GetText("main_hint_dial_b"));
    EXPECT_EQ(vars.Skin().FindSkinControl<TCvBitmapButton>("SkinRegisterB")->Caption(), "Register");
}

TEST_F(MainWindow, BuiltInSkinPlacesSixBlueLinesInARow) {
    window.PlaceLinesFromSkin();
    const auto& lines = window.LineButtons();
    ASSERT_EQ(lines.size(), 6);
    const auto blue = vars.Skin().GetTemplateButton("btn_middle_line_normal")->first;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[i]->geometry(), QRect(18 + 45 * i, 120, 45, 15)) << i;
        EXPECT_EQ(lines[i]->Caption(), QString::number(i + 1));
        EXPECT_EQ(lines[i]->PaintMode(), pmCrop);
        // the composed look starts with the blue template's left piece
        EXPECT_EQ(lines[i]->Image(TCvBitmapButton::stNormal).pixel(3, 7),
                  blue.images[0][0].pixel(3, 7));
    }
}

TEST_F(MainWindow, ArrangePanelsKeepsTheSkinHeight) {
    window.ArrangePanels();
    EXPECT_EQ(window.height(), 236);
}

}  // namespace
