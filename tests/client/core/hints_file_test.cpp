#include "hints_file.h"

#include <gtest/gtest.h>

namespace {

TEST(HintsFile, ReadsEachChildOfAnyRoot) {
    std::vector<THint> hints;
    const auto result = THintsFile::Read(
        "<hints><hint><name>dial button</name><xpos>10</xpos><ypos>0</ypos><text>a\nb</text>"
        "</hint><anything><name>x</name><xpos>left</xpos><ypos>-20</ypos><text>c\r\nd</text>"
        "</anything></hints>",
        hints);
    EXPECT_TRUE(result.Found);
    EXPECT_TRUE(result.Error.isEmpty());
    ASSERT_EQ(hints.size(), 2U);
    EXPECT_EQ(hints[0].Name, "dial button");
    EXPECT_EQ(hints[0].Left, 10);
    EXPECT_EQ(hints[0].Top, 0);
    EXPECT_EQ(hints[0].Text, "a\r\nb");
    EXPECT_EQ(hints[1].Left, 0);
    EXPECT_EQ(hints[1].Top, -20);
    EXPECT_EQ(hints[1].Text, "c\r\nd");
}

TEST(HintsFile, ADamagedFileKeepsTheHintsBeforeTheDamage) {
    const struct {
        const char* text;
        size_t hints;
    } cases[] = {
        {"<h><a><name>one</name></a><b><name>two", 2},
        {"<h><a><name>one</name></a></h><trailing", 1},
        {"\xff\xfe\x00", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        std::vector<THint> hints;
        const auto result = THintsFile::Read(QByteArray(c.text), hints);
        EXPECT_FALSE(result.Error.isEmpty()) << c.text;
        EXPECT_EQ(hints.size(), c.hints) << c.text;
    }
    std::vector<THint> none;
    EXPECT_FALSE(THintsFile::Load("/nonexistent/hints.xml", none).Found);
}

}  // namespace
