#include "messagebox_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>

#include "../../qt_test_app.h"
#include "skinned_phone_variables.h"

namespace {

class MessageBox : public ::testing::Test {
  protected:
    QApplication& app = TestApp();  // before any widget member
    void SetUp() override { TestApp(); }
    TSkinnedPhoneVariables vars{QStringLiteral("/nonexistent")};
};

TEST_F(MessageBox, EnterAndEscGiveTheKindsResults) {
    struct Case {
        int kind;
        Qt::Key key;
        int result;
    };
    const Case cases[] = {{0, Qt::Key_Return, 1}, {0, Qt::Key_Escape, 1}, {1, Qt::Key_Return, 6},
                          {1, Qt::Key_Escape, 7}, {2, Qt::Key_Return, 6}, {2, Qt::Key_Escape, 2}};
    for (const Case& c : cases) {
        TMessageBoxF box(vars);
        QTimer::singleShot(0, &box, [&box, key = c.key] { QTest::keyClick(&box, key); });
        EXPECT_EQ(box.ShowMessageBox("title", "text", c.kind), c.result) << c.kind << " " << c.key;
        EXPECT_EQ(box.windowTitle(), "title");
    }
}

TEST_F(MessageBox, ButtonsShownPerKind) {
    TMessageBoxF box(vars);
    const auto captions = [&box] {
        QStringList shown;
        for (auto* b : box.findChildren<TCvBitmapButton*>()) {
            if (b->isVisibleTo(&box)) shown << b->Caption();
        }
        shown.sort();
        return shown;
    };
    box.Prepare("t", "x", 0);
    EXPECT_EQ(captions(), (QStringList{"OK"}));
    box.Prepare("t", "x", 1);
    EXPECT_EQ(captions(), (QStringList{"No", "Yes"}));
    box.Prepare("t", "x", 2);
    EXPECT_EQ(captions(), (QStringList{"Cancel", "No", "Yes"}));
}

TEST_F(MessageBox, LongTextDoesNotGrowTheBox) {
    TMessageBoxF box(vars);
    box.Prepare("t", "short", 0);
    const QSize size = box.size();
    box.Prepare("t", QString("a long line of text ").repeated(40), 0);
    EXPECT_EQ(box.size(), size);
    EXPECT_EQ(box.ClientSize(), QSize(371, 82));
    EXPECT_EQ(box.findChild<QLabel*>()->size(), QSize(361, 37));
}

TEST_F(MessageBox, ClickingAButtonEndsWithItsResult) {
    TMessageBoxF box(vars);
    QTimer::singleShot(0, &box, [&box] {
        for (auto* b : box.findChildren<TCvBitmapButton*>()) {
            if (b->Caption() == "No") QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 12));
        }
    });
    EXPECT_EQ(box.ShowMessageBox("t", "x", 2), 7);
}

}  // namespace
