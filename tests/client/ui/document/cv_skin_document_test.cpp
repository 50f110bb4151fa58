#include "cv_skin_document.h"

#include <gtest/gtest.h>

#include "cv_language_data.h"
#include "cv_skin_values.h"
#include "rtf_plain_text.h"

namespace {

TEST(SkinValues, ColorsReadAsBlueGreenRedWithFallbackForBadText) {
    struct Case {
        const char* text;
        uint32_t expected;
    };
    const Case cases[] = {
        {"00B17051", 0x00B17051},
        {" 00e4c4b0\n", 0x00E4C4B0},
        {"000FAF3EF", 0x0FAF3EF},
        {"", 0x123},
        {"zz", 0x123},
        {"1FFFFFFFF", 0x123},
        {"-1", 0x123},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TCvSkinValues::ReadColor(c.text, 0x123), c.expected) << c.text;
    }
}

TEST(SkinValues, IntegersAndFlags) {
    EXPECT_EQ(TCvSkinValues::ReadInt(" 42 ", 7), 42);
    EXPECT_EQ(TCvSkinValues::ReadInt("-3", 7), -3);
    EXPECT_EQ(TCvSkinValues::ReadInt("4x", 7), 7);
    EXPECT_EQ(TCvSkinValues::ReadInt("99999999999", 7), 7);
    EXPECT_TRUE(TCvSkinValues::ReadWindowFlag(" 1 "));
    EXPECT_FALSE(TCvSkinValues::ReadWindowFlag("2"));
    EXPECT_TRUE(TCvSkinValues::ReadControlFlag("2", false));
    EXPECT_FALSE(TCvSkinValues::ReadControlFlag("0", true));
    EXPECT_TRUE(TCvSkinValues::ReadControlFlag("on", true));
}

constexpr const char* kSkin = R"(<skin sub_dir="skins" style="tavero">
  <forms>
    <all><font_size>9</font_size><frame_color>00FF0000</frame_color></all>
    <main>
      <font_size>11</font_size>
      <controls>
        <control type="panel">
          <name>Outer</name><width>50</width><color>000FAF3EF</color><gradient_style>Diamond</gradient_style>
          <control type="button"><name>Inner</name><paint_mode>crop</paint_mode></control>
        </control>
        <control type="label"><align>client</align><orientation>sideways</orientation></control>
      </controls>
    </main>
  </forms>
  <templates><t type="button"><normal_left>a</normal_left><paint_mode>normal</paint_mode></t>
             <u type="other"/></templates>
  <buttons><b1 type="images"><normal>n</normal></b1><b2 type="template"><template>t</template>
           <caption>key</caption></b2><b3 type="odd"/></buttons>
</skin>)";

TEST(SkinDocument, FormKeysFallBackToAll) {
    TCvSkinDocument doc;
    ASSERT_TRUE(doc.Load(kSkin));
    EXPECT_EQ(doc.FormValue("main", "font_size"), "11");
    EXPECT_EQ(doc.FormValue("main", "frame_color"), "00FF0000");
    EXPECT_EQ(doc.FormValue("history", "frame_color"), "00FF0000");
    EXPECT_EQ(doc.FormValue("main", "missing"), "");
    EXPECT_EQ(doc.StyleName(), "tavero");
    EXPECT_EQ(doc.SubDir(), "skins");
}

TEST(SkinDocument, ControlsKeepNestingValuesAndFallbacks) {
    TCvSkinDocument doc;
    ASSERT_TRUE(doc.Load(kSkin));
    const auto controls = doc.FormControls("main");
    ASSERT_EQ(controls.size(), 2u);
    const TCvControlValues& outer = controls[0].values;
    EXPECT_EQ(outer.name, "Outer");
    EXPECT_EQ(outer.width, 50);
    EXPECT_EQ(outer.height, 10);
    EXPECT_EQ(outer.color, 0x0FAF3EFu);
    EXPECT_EQ(outer.gradientStyle, 21);
    ASSERT_EQ(controls[0].children.size(), 1u);
    EXPECT_TRUE(controls[0].children[0].values.cropPaint);
    const TCvControlValues& label = controls[1].values;
    EXPECT_TRUE(label.name.empty());
    EXPECT_EQ(label.align, TCvControlValues::Align::Client);
    EXPECT_EQ(label.orientation, TCvControlValues::Orientation::Horizontal);
    EXPECT_EQ(label.color, 0xFFFFFFu);
    EXPECT_TRUE(doc.FormControls("absent").empty());
}

TEST(SkinDocument, DeepNestingIsCutOff) {
    std::string text = "<skin><forms><f><controls>";
    for (int i = 0; i < 100; ++i) text += "<control type=\"panel\">";
    for (int i = 0; i < 100; ++i) text += "</control>";
    text += "</controls></f></forms></skin>";
    TCvSkinDocument doc;
    ASSERT_TRUE(doc.Load(text));
    int depth = 0;
    for (auto level = doc.FormControls("f"); !level.empty(); level = level[0].children) ++depth;
    EXPECT_EQ(depth, TCvSkinDocument::kMaxControlDepth);
}

TEST(SkinDocument, TemplatesAndButtonsByType) {
    TCvSkinDocument doc;
    ASSERT_TRUE(doc.Load(kSkin));
    const auto t = doc.FindTemplate("t");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->images[TCvTemplateSpec::Normal][TCvTemplateSpec::Left], "a");
    EXPECT_EQ(t->fontSize, 10);
    EXPECT_FALSE(t->cropPaint);
    EXPECT_FALSE(doc.FindTemplate("u"));
    EXPECT_EQ(doc.FindButton("b1")->kind, TCvButtonSpec::Kind::Images);
    EXPECT_EQ(doc.FindButton("b2")->captionKey, "key");
    EXPECT_FALSE(doc.FindButton("b3"));
}

TEST(SkinDocument, RejectsWhatIsNotASkin) {
    TCvSkinDocument doc;
    EXPECT_FALSE(doc.Load("<literals/>"));
    EXPECT_FALSE(doc.Load("<skin>"));
    EXPECT_FALSE(doc.Load(""));
}

TEST(LanguageData, TextsAndSubstitution) {
    TCvLanguageData language;
    ASSERT_TRUE(language.Load(R"(<literals used_language="english"><texts>
        <main_ended>Line %1 : ended</main_ended><twice>%1 and %1 but %2</twice>
        <blank> (Registered)</blank></texts></literals>)"));
    EXPECT_EQ(language.UsedLanguage(), "english");
    EXPECT_EQ(language.GetText("nothing"), "");
    EXPECT_EQ(language.GetText("blank"), " (Registered)");
    EXPECT_EQ(TCvLanguageData::Subst(1, "7", language.GetText("main_ended")), "Line 7 : ended");
    EXPECT_EQ(TCvLanguageData::Subst(1, "x", language.GetText("twice")), "x and x but %2");
    EXPECT_FALSE(language.Load("<skin/>"));
}

TEST(RtfPlainText, KeepsTextDropsTablesAndControlWords) {
    EXPECT_EQ(TRtfPlainText::Convert(
                  R"({\rtf1{\fonttbl{\f0 Arial;}}\b Bold\b0  text\par Copyright \'a9 x\{y\}})"),
              "Bold text\nCopyright \xC2\xA9 x{y}");
    EXPECT_EQ(TRtfPlainText::Convert("}}{\\'z\\"), "z");
}

}  // namespace
