#include "hints_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "../../qt_test_app.h"
#include "companion_dock.h"
#include "data_windows.h"
#include "ringova_main_form.h"
#include "skinned_phone_variables.h"

namespace {

TEST(HintPlacement, OffsetsFromTheMainWindow) {
    const QRect main(100, 200, 304, 236);
    const struct {
        int xpos, ypos;
        QPoint topLeft;
    } cases[] = {
        // The bottom edge at the main window's top.
        {10, 0, {110, 200 - 80}},
        {0, 30, {100, 230 - 80}},
        {-5, 300, {95, 500 - 80}},
        // Both 0: right below the main window.
        {0, 0, {100, 436}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(THintsF::Placement({"h", c.xpos, c.ypos, "t"}, main, 80), c.topLeft)
            << c.xpos << "," << c.ypos;
    }
}

class Hints : public ::testing::Test {
  protected:
    QApplication& app = TestApp();
    void SetUp() override {
        window.ApplyMainWindowSkin();
        QFile file(home.filePath("hints.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "<hints><a><name>dial button</name><xpos>10</xpos><ypos>0</ypos><text>a\nb</text></a>"
            "<b><name>incoming calls</name><text>ring</text></b>"
            "<c><name>outgoing calls</name><text>out</text></c></hints>");
    }
    QTemporaryDir home;
    TSkinnedPhoneVariables vars{home.path()};
    TRingovaMainF window{vars};
    TCompanionDock dock{window, vars};
    TDataWindows data{window, vars, dock, [](const QString&, TAccount*) {}};
};

TEST_F(Hints, ShownByNameOnlyWhileHintsAreOn) {
    vars.ShowHints = false;
    data.ShowContextHint("dial button");
    EXPECT_EQ(data.Hints(), nullptr) << "the file is not even read";
    vars.ShowHints = true;
    data.ShowContextHint("dial button");
    THintsF* hints = data.Hints();
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(hints->isVisible());
    EXPECT_EQ(hints->TextArea()->toPlainText(), "a\nb");
    EXPECT_EQ(hints->TextArea()->document()->blockCount(), 2);
    EXPECT_EQ(hints->frameGeometry().width(), window.frameGeometry().width());
    EXPECT_EQ(hints->x(), window.frameGeometry().left() + 10);
    EXPECT_EQ(hints->frameGeometry().bottom() + 1, window.frameGeometry().top());
    EXPECT_TRUE(hints->CloseTimer().isActive());
    EXPECT_EQ(hints->CloseTimer().interval(), 10000);

    // Unknown names change nothing.
    data.ShowContextHint("no such hint");
    EXPECT_EQ(hints->CurrentIndex(), 0);

    // Ticking the box stops hints at once.
    hints->StopBox()->setChecked(true);
    EXPECT_FALSE(vars.ShowHints);
    hints->hide();
    data.ShowContextHint("incoming calls");
    EXPECT_FALSE(hints->isVisible());
}

TEST_F(Hints, NextAndPreviousWrapAndKeepTheWindowOpen) {
    vars.ShowHints = true;
    data.ShowContextHint("outgoing calls");
    THintsF* hints = data.Hints();
    ASSERT_NE(hints, nullptr);
    EXPECT_EQ(hints->CurrentIndex(), 2);
    hints->Next();
    EXPECT_EQ(hints->CurrentIndex(), 0);
    EXPECT_FALSE(hints->CloseTimer().isActive());
    hints->Previous();
    EXPECT_EQ(hints->CurrentIndex(), 2);
    EXPECT_EQ(hints->TextArea()->toPlainText(), "out");
    // A hint with both offsets 0 sits right below the main window.
    EXPECT_EQ(hints->pos(),
              QPoint(window.frameGeometry().left(), window.frameGeometry().bottom() + 1));
}

TEST_F(Hints, ADamagedFileIsReportedAndItsFirstHintsStay) {
    QFile file(home.filePath("hints.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<hints><a><name>dial button</name><text>kept</text></a><b><name>cut");
    file.close();
    QStringList errors;
    QObject::connect(
        &data, &TDataWindows::ErrorMessage,
        [&](const QString& title, const QString& text) { errors << title + ": " + text; });
    vars.ShowHints = true;
    data.ShowContextHint("dial button");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Error: Error loading hints file. Error : "))
        << errors[0].toStdString();
    ASSERT_NE(data.Hints(), nullptr);
    EXPECT_EQ(data.Hints()->TextArea()->toPlainText(), "kept");
}

}  // namespace
