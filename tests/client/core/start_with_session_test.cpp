#include "start_with_session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class StartWithSessionTest : public ::testing::Test {
  protected:
    StartWithSessionTest() { qputenv("XDG_CONFIG_HOME", config.path().toUtf8()); }
    ~StartWithSessionTest() override { qunsetenv("XDG_CONFIG_HOME"); }
    QTemporaryDir config;
    QString error;
};

TEST_F(StartWithSessionTest, OnWritesTheEntryOffRemovesItAndOffWithoutOneDoesNothing) {
    const QString entry = config.filePath("autostart/ringova.desktop");
    EXPECT_EQ(TStartWithSession::EntryPath(), entry);
    EXPECT_TRUE(TStartWithSession::Set(false, "/usr/bin/ringova", error));
    EXPECT_FALSE(QDir(config.filePath("autostart")).exists());

    ASSERT_TRUE(TStartWithSession::Set(true, "/usr/bin/ringova", error)) << error.toStdString();
    QFile written(entry);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/usr/bin/ringova\"\n")) << text.toStdString();
    // Writing again replaces the entry, it does not add a second one.
    ASSERT_TRUE(TStartWithSession::Set(true, "/opt/r/ringova", error));
    EXPECT_EQ(QDir(config.filePath("autostart")).entryList(QDir::Files).size(), 1);

    EXPECT_TRUE(TStartWithSession::Set(false, "/usr/bin/ringova", error));
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(StartWithSessionTest, ProgramPathsAreQuotedForTheExecKey) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/my apps/ringova", "Exec=\"/opt/my apps/ringova\""},
        {"/opt/a\"b/ringova", "Exec=\"/opt/a\\\\\"b/ringova\""},
        {"/opt/$HOME/ringova", "Exec=\"/opt/\\\\$HOME/ringova\""},
        {"/opt/100%/ringova", "Exec=\"/opt/100%%/ringova\""},
        {"/opt/x\nExec=evil", "Exec=\"/opt/xExec=evil\""},
    };
    for (const auto& [program, line] : cases) {
        const QByteArray text = TStartWithSession::EntryText(QString::fromUtf8(program));
        EXPECT_TRUE(text.contains(QByteArray(line) + "\n")) << program << "\n"
                                                            << text.toStdString();
        EXPECT_EQ(text.count("\nExec="), 1) << program;
    }
}

TEST_F(StartWithSessionTest, AFolderThatCannotBeCreatedIsReported) {
    QFile blocker(config.filePath("autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(TStartWithSession::Set(true, "/usr/bin/ringova", error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
