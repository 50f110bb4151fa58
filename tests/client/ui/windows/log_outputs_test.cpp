#include "log_outputs.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QRegularExpression>

#include "../../qt_test_app.h"
#include "cv_status_bar.h"
#include "log_system.h"

namespace {

class LogOutputs : public ::testing::Test {
  protected:
    QApplication& app = TestApp();  // before any widget member
    void SetUp() override {
        TestApp();
        outputs.SetDisplay(&memo);
        outputs.SetStatusBar(&status);
    }
    QPlainTextEdit memo;
    TCvStatusBar status;
    TLogSystem log;
    TLogOutputs outputs{log};
};

TEST_F(LogOutputs, LinesAreTimeStampedAndTheStatusBarShowsTheBareMessage) {
    log.Log("Registered 'office'", 0);
    log.Log("engine text", 3);
    log.SetMaxLevel(3);
    log.Log("engine text", 3);
    const QStringList lines = memo.toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d Registered 'office'$")
                    .match(lines[0])
                    .hasMatch());
    EXPECT_TRUE(
        QRegularExpression("^\\d\\d:\\d\\d:\\d\\d DEBUG engine text$").match(lines[1]).hasMatch());
    EXPECT_EQ(status.PanelText(0), "engine text");
}

TEST_F(LogOutputs, DebugLinesAreDroppedAtTheDefaultLevel) {
    log.Log("first", 0);
    log.Log("debug", 3);
    EXPECT_EQ(memo.document()->blockCount(), 1);
    EXPECT_EQ(status.PanelText(0), "first");
    EXPECT_EQ(log.LastStatusMessage(), "first");
}

TEST_F(LogOutputs, TheThousandAndFirstLineClearsTheDisplay) {
    for (int i = 0; i < 1000; ++i) log.Log(QString::number(i), 0);
    EXPECT_EQ(memo.document()->blockCount(), 1000);
    log.Log("overflow", 0);
    EXPECT_TRUE(memo.toPlainText().isEmpty());
    log.Log("fresh", 1);
    EXPECT_TRUE(memo.toPlainText().endsWith(" fresh"));
    EXPECT_EQ(memo.document()->blockCount(), 1);
}

}  // namespace
