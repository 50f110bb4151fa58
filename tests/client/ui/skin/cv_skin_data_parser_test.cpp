#include "cv_skin_data_parser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include "../../qt_test_app.h"
#include "corvane_panel.h"
#include "cv_bitmap_button.h"
#include "cv_builtin_skin.h"

namespace {

constexpr const char* kLanguage =
    R"(<literals used_language="english"><texts><button_ok_caption>OK</button_ok_caption></texts></literals>)";

constexpr const char* kSkin = R"(<skin sub_dir="x">
  <images>
    <img_red type="index" list_name="pieces">0</img_red>
    <img_green type="index" list_name="pieces">1</img_green>
    <img_bad type="index" list_name="pieces">9</img_bad>
    <img_stored type="stored_image"/>
  </images>
  <forms>
    <all><frame_color>000FAF3EF</frame_color></all>
    <first><controls>
      <control type="panel"><name>Shared</name><left>3</left><top>4</top><width>30</width><height>12</height>
        <control type="button"><width>8</width><height>4</height></control>
      </control>
      <control type="label"/>
      <control type="gizmo"><name>Ghost</name><control type="panel"><name>GhostChild</name></control></control>
    </controls></first>
    <second><controls>
      <control type="panel"><name>Shared</name><left>7</left></control>
      <control type="line"/>
    </controls></second>
  </forms>
  <templates><look type="button">
    <normal_left>img_red</normal_left><normal_middle>img_green</normal_middle><normal_right>img_red</normal_right>
    <font_size>12</font_size>
  </look></templates>
  <buttons>
    <btn_pic type="images"><normal>img_red</normal><hover>img_bad</hover></btn_pic>
    <btn_ok type="template"><template>look</template><caption>button_ok_caption</caption></btn_ok>
  </buttons>
</skin>)";

class SkinParser : public ::testing::Test {
  protected:
    QApplication& app = TestApp();  // before any widget member
    void SetUp() override {
        TestApp();
        TCvImageList pieces({2, 4});
        QImage strip(4, 4, QImage::Format_RGB32);
        strip.fill(Qt::red);
        for (int y = 0; y < 4; ++y)
            strip.setPixel(2, y, qRgb(0, 255, 0)), strip.setPixel(3, y, qRgb(0, 255, 0));
        pieces.Add(strip);
        QImage stored(5, 5, QImage::Format_RGB32);
        stored.fill(Qt::blue);
        parser = std::make_unique<TCvSkinDataParser>(
            kSkin, TCvSkinDataParser::StoredImages{{"img_stored", stored}},
            TCvSkinDataParser::ImageLists{{"pieces", pieces}}, TCvImageList(), "/nonexistent",
            false, kLanguage);
    }
    std::unique_ptr<TCvSkinDataParser> parser;
};

TEST_F(SkinParser, KeysOfAllServeEveryFormAndColoursAcceptNineDigits) {
    EXPECT_EQ(parser->GetFormValue("first", "frame_color"), "000FAF3EF");
    EXPECT_EQ(parser->GetFormColor("anything", "frame_color"), QColor(0xEF, 0xF3, 0xFA));
    EXPECT_EQ(parser->GetFormColor("first", "missing"), QColor(0, 0, 0));
    EXPECT_EQ(parser->GetFormInt("first", "missing", 8), 8);
}

TEST_F(SkinParser, ImagesByIndexStoredOrMissing) {
    EXPECT_EQ(parser->GetImage("img_green").pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(parser->GetImage("img_stored").size(), QSize(5, 5));
    EXPECT_TRUE(parser->GetImage("img_bad").isNull());
    EXPECT_TRUE(parser->GetImage("img_unknown").isNull());
    QImage fresh = parser->GetImage("img_red", true);
    fresh.fill(Qt::black);
    EXPECT_EQ(parser->GetImage("img_red").pixel(0, 0), qRgb(255, 0, 0));
}

TEST_F(SkinParser, NamelessControlsAreCountedAcrossWindows) {
    QWidget one, two;
    parser->ApplyFormControls("first", &one);
    parser->ApplyFormControls("second", &two);
    EXPECT_NE(parser->FindSkinControl<TCvBitmapButton>("noname1"), nullptr);
    EXPECT_NE(parser->FindSkinControl<QLabel>("noname2"), nullptr);
    EXPECT_NE(parser->FindSkinControl("noname3"), nullptr);
    EXPECT_EQ(parser->FindSkinControl("noname3")->parentWidget(), &two);
    EXPECT_EQ(parser->FindSkinControl("noname1")->parentWidget(),
              parser->FindSkinControl("Shared"));
}

TEST_F(SkinParser, ANamedControlIsReusedAndMovedToTheNewParent) {
    QWidget one, two;
    parser->ApplyFormControls("first", &one);
    QWidget* shared = parser->FindSkinControl("Shared");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->geometry(), QRect(3, 4, 30, 12));
    parser->ApplyFormControls("second", &two);
    EXPECT_EQ(parser->FindSkinControl("Shared"), shared);
    EXPECT_EQ(shared->parentWidget(), &two);
    EXPECT_EQ(shared->geometry(), QRect(7, 0, 20, 10));
    EXPECT_EQ(one.findChildren<TCorvanePanel*>().size(), 0);
}

TEST_F(SkinParser, UnknownControlTypesAreIgnoredWithTheirChildren) {
    QWidget one;
    parser->ApplyFormControls("first", &one);
    EXPECT_EQ(parser->FindSkinControl("Ghost"), nullptr);
    EXPECT_EQ(parser->FindSkinControl("GhostChild"), nullptr);
}

TEST_F(SkinParser, ButtonLooksFromImagesAndTemplates) {
    TCvBitmapButton pic;
    pic.resize(2, 4);
    ASSERT_TRUE(parser->ApplySkinButton(pic, "btn_pic"));
    EXPECT_EQ(pic.Image(TCvBitmapButton::stNormal).pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_TRUE(pic.Image(TCvBitmapButton::stHover).isNull());

    TCvBitmapButton ok;
    ok.resize(10, 4);
    ASSERT_TRUE(parser->ApplySkinButton(ok, "btn_ok"));
    EXPECT_EQ(ok.Caption(), "OK");
    EXPECT_EQ(ok.PaintMode(), pmCrop);
    EXPECT_EQ(ok.font().pointSize(), 12);
    EXPECT_EQ(ok.Image(TCvBitmapButton::stNormal).pixel(5, 1), qRgb(0, 255, 0));
    EXPECT_TRUE(ok.Image(TCvBitmapButton::stPressed).isNull());
    EXPECT_FALSE(parser->ApplySkinButton(ok, "btn_missing"));
}

TEST(SkinParserFailures, BrokenDocumentsGiveTheFixedMessages) {
    TestApp();
    const auto make = [](const char* skin, const char* language) {
        try {
            TCvSkinDataParser parser(skin, {}, {}, TCvImageList(), "/", false, language);
        } catch (const TCvSkinLoadError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(make("<skin>", kLanguage), "Cannot load skin.");
    EXPECT_EQ(make("<skin/>", "<literals>"), "Cannot load language.");
    EXPECT_EQ(make("<skin/>", kLanguage), "");
}

TEST(SkinParserFiles, ImageFilesLoadOnlyFromBelowTheSkinFolder) {
    TestApp();
    QTemporaryDir app;
    QDir(app.path()).mkpath("skins/standart");
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    ASSERT_TRUE(picture.save(app.path() + "/skins/standart/strip.png"));
    ASSERT_TRUE(picture.save(app.path() + "/outside.png"));
    const char* skin = R"(<skin sub_dir="skins\standart"><images>
        <inside type="path">strip.png</inside>
        <escape type="path">../../outside.png</escape>
        <absolute type="path">/etc/hostname</absolute>
        <extra type="list" list_name="two" index="0">strip.png</extra>
        <extra_unknown type="list" list_name="nowhere">strip.png</extra_unknown>
        <second type="index" list_name="two">2</second>
      </images></skin>)";
    TCvImageList two({2, 4});
    QImage existing(2, 4, QImage::Format_RGB32);
    existing.fill(Qt::black);
    two.Add(existing);
    TCvSkinDataParser parser(skin, {}, {{"two", two}}, TCvImageList(), app.path(), false,
                             kLanguage);
    EXPECT_EQ(parser.GetImage("inside").size(), QSize(6, 4));
    EXPECT_TRUE(parser.GetImage("escape").isNull());
    EXPECT_TRUE(parser.GetImage("absolute").isNull());
    // the picture was cut into three list images in front of the existing one
    EXPECT_EQ(parser.GetImageList("two")->Count(), 4);
    EXPECT_EQ(parser.GetImage("second").pixel(0, 0), QColor(Qt::yellow).rgb());
}

TEST(BuiltinSkin, EveryListHasItsSizeAndEveryNamedButtonResolves) {
    TestApp();
    const auto parser = TCvBuiltinSkin::CreateParser("/nonexistent");
    const std::pair<const char*, QSize> lists[] = {{"captions", {95, 19}},
                                                   {"close_button", {15, 15}},
                                                   {"quick_button", {9, 31}},
                                                   {"speaker_button", {14, 18}},
                                                   {"microphone_button", {14, 18}},
                                                   {"browse_button", {21, 25}},
                                                   {"dtmf_button", {30, 30}},
                                                   {"7x15_button_template", {7, 15}},
                                                   {"1x15_button_template", {1, 15}},
                                                   {"9x25_button_template", {9, 25}},
                                                   {"1x25_button_template", {1, 25}},
                                                   {"40x19_button", {40, 19}},
                                                   {"16x16_icon", {16, 16}},
                                                   {"22x23_button", {22, 23}}};
    for (const auto& [name, size] : lists) {
        const TCvImageList* list = parser->GetImageList(name);
        ASSERT_NE(list, nullptr) << name;
        EXPECT_EQ(list->ImageSize(), size) << name;
        EXPECT_GT(list->Count(), 0) << name;
    }
    EXPECT_EQ(parser->SortArrows()->Count(), 2);
    EXPECT_EQ(parser->GetImage("image_main_background").size(), QSize(304, 236));
    EXPECT_EQ(parser->LayoutStyle(), 2);
    for (const char* button :
         {"btn_dial", "btn_hangup", "btn_close_window", "btn_digit_0", "btn_letter_d",
          "btn_speaker_disabled", "btn_move_right", "btn_browse"}) {
        const auto images = parser->GetButtonImages(button);
        ASSERT_TRUE(images) << button;
        for (const QImage& image : *images) EXPECT_FALSE(image.isNull()) << button;
    }
    for (const char* button : {"btn_ok", "btn_yes", "btn_text_dial", "btn_middle_line_normal",
                               "btn_middle_line_conference"}) {
        EXPECT_TRUE(parser->GetTemplateButton(button)) << button;
    }
    EXPECT_EQ(parser->GetTemplateButton("btn_text_dial")->second, "Dial");
    EXPECT_EQ(parser->GetText("forwarding_after_forwarding"), "Forward after (secs)          : ");
    EXPECT_EQ(parser->GetText("main_registered_account"), " (Registered)");
}

}  // namespace
