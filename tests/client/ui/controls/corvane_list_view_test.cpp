#include "corvane_list_view.h"

#include <gtest/gtest.h>

#include "../../qt_test_app.h"

namespace {

QStringList Column(const TCorvaneListView& list, int column) {
    QStringList texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i) texts << list.topLevelItem(i)->text(column);
    return texts;
}

class ListView : public ::testing::Test {
  protected:
    QApplication& app = TestApp();  // before any widget member
    void SetUp() override {
        TestApp();
        list.setColumnCount(2);
        for (const auto& [name, number] :
             {std::pair{"bravo", "3"}, {"Alpha", "1"}, {"charlie", "2"}}) {
            auto* item = new QTreeWidgetItem(&list);
            item->setText(0, name);
            item->setText(1, number);
        }
    }
    TCorvaneListView list;
};

TEST_F(ListView, SwitchingAutoSortOnSortsCaseInsensitively) {
    EXPECT_EQ(Column(list, 0), (QStringList{"bravo", "Alpha", "charlie"}));
    list.SetAutoSort(true);
    EXPECT_EQ(Column(list, 0), (QStringList{"Alpha", "bravo", "charlie"}));
}

TEST_F(ListView, HeaderClicksToggleTheOrderOrMoveTheSortedColumn) {
    list.SetAutoSort(true);
    list.HeaderClicked(0);
    EXPECT_EQ(list.SortOrder(), soDescending);
    EXPECT_EQ(Column(list, 0), (QStringList{"charlie", "bravo", "Alpha"}));
    list.HeaderClicked(0);
    EXPECT_EQ(list.SortOrder(), soAscending);
    EXPECT_EQ(Column(list, 0), (QStringList{"Alpha", "bravo", "charlie"}));
    list.HeaderClicked(1);
    EXPECT_EQ(list.LastSortedColumn(), 1);
    EXPECT_EQ(list.SortOrder(), soAscending);
    EXPECT_EQ(Column(list, 1), (QStringList{"1", "2", "3"}));
}

TEST_F(ListView, SortArrowMovesWithTheSortedColumn) {
    TCvImageList arrows({13, 11});
    QImage strip(26, 11, QImage::Format_RGB32);
    strip.fill(Qt::magenta);
    strip.setPixel(5, 5, qRgb(0, 0, 255));
    strip.setPixel(18, 5, qRgb(0, 255, 0));
    arrows.Add(strip);
    list.SetSortArrows(&arrows);
    EXPECT_FALSE(list.headerItem()->icon(0).isNull());
    EXPECT_TRUE(list.headerItem()->icon(1).isNull());
    list.HeaderClicked(1);
    EXPECT_TRUE(list.headerItem()->icon(0).isNull());
    EXPECT_FALSE(list.headerItem()->icon(1).isNull());
}

}  // namespace
