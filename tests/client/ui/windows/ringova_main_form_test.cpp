#include "ringova_main_form.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QSystemTrayIcon>

#include "../../qt_test_app.h"
#include "cv_bitmap_button.h"
#include "cv_status_bar.h"
#include "line_layout.h"
#include "skinned_phone_variables.h"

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
    TSkinnedPhoneVariables vars{QStringLiteral("/nonexistent")};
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
    EXPECT_EQ(vars.LayoutStyle, 2);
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

namespace {

constexpr const char* kPanelSkin = R"(<skin style="tavero"><forms><main>
  <lines_container_control>SkinPhoneLinesP</lines_container_control>
  <lines_origin_x>10</lines_origin_x><lines_origin_y>50</lines_origin_y>
  <line_width>60</line_width><line_height>20</line_height>
  <controls>
    <control type="panel"><name>SkinDialP</name><width>200</width><height>10</height></control>
    <control type="panel"><name>SkinPhoneLinesP</name><width>200</width><height>150</height></control>
    <control type="groupbox"><name>SkinAccountGB</name><height>40</height></control>
    <control type="panel"><name>SkinVolumeP</name><height>30</height>
      <control type="trackbar"><name>SkinOutputVolumeTB</name></control>
    </control>
    <control type="groupbox"><name>SkinLogGB</name><height>50</height>
      <control type="memo"><name>SkinLogM</name></control>
    </control>
    <control type="statusbar"><name>SkinMainSB</name><height>20</height></control>
  </controls>
</main></forms></skin>)";

constexpr const char* kNoTexts = R"(<literals><texts/></literals>)";

class PanelSkinMainWindow : public ::testing::Test {
  protected:
    QApplication& app = TestApp();  // before any widget member
    TSkinnedPhoneVariables vars{"/nonexistent", std::make_unique<TCvSkinDataParser>(
                                                    kPanelSkin, TCvSkinDataParser::StoredImages{},
                                                    TCvSkinDataParser::ImageLists{}, TCvImageList(),
                                                    "/nonexistent", false, kNoTexts)};
    TRingovaMainF window{vars};
};

TEST_F(PanelSkinMainWindow, PanelsShownBySettingsGiveTheHeightWhenTheSkinHasNone) {
    window.ApplyMainWindowSkin();
    window.ArrangePanels();
    EXPECT_EQ(vars.Skin().FindSkinControl("SkinDialP")->height(), 95);
    EXPECT_EQ(window.ClientSize().height(), 95 + 20 + 40 + 30);
    vars.LogVisible = true;
    window.ArrangePanels();
    EXPECT_EQ(window.ClientSize().height(), 95 + 20 + 40 + 30 + 50);
    vars.VolumeControlsVisible = false;
    window.ArrangePanels();
    EXPECT_EQ(window.ClientSize().height(), 95 + 20 + 40 + 50);
    EXPECT_TRUE(vars.Skin().FindSkinControl("SkinVolumeP")->isHidden());
}

TEST_F(PanelSkinMainWindow, OptionalControlsAreSetUpAloneAndLinesGoIntoTheirContainer) {
    window.ApplyMainWindowSkin();
    EXPECT_FALSE(vars.Skin().FindSkinControl("SkinOutputVolumeTB")->styleSheet().isEmpty());
    vars.LogSystem.Log("hello", 0);
    EXPECT_EQ(vars.Skin().FindSkinControl<TCvStatusBar>("SkinMainSB")->PanelText(0), "hello");
    EXPECT_TRUE(
        vars.Skin().FindSkinControl<QPlainTextEdit>("SkinLogM")->toPlainText().endsWith("hello"));

    window.PlaceLinesFromSkin();
    ASSERT_EQ(window.LineButtons().size(), 6);
    EXPECT_EQ(window.LineButtons()[3]->parentWidget(),
              vars.Skin().FindSkinControl("SkinPhoneLinesP"));
    EXPECT_EQ(window.LineButtons()[3]->geometry(), QRect(75, 80, 60, 20));
}

TEST_F(PanelSkinMainWindow, ClosingWithoutATrayEndsTheProgramInsteadOfHiding) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    int exits = 0;
    QObject::connect(&window, &TRingovaMainF::ExitRequested, [&] { ++exits; });
    window.show();
    window.close();
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
