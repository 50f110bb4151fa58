#include "global_phone_variables.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "language_texts.h"
#include "user_data_directory.h"

namespace {

TEST(GlobalPhoneVariables, Defaults) {
    TLanguageTexts texts;
    TGlobalPhoneVariables vars("/tmp/ringova-home/", texts, 2);
    EXPECT_EQ(vars.AppPath, "/tmp/ringova-home");
    EXPECT_EQ(vars.AppDir, "/tmp/ringova-home/");
    EXPECT_EQ(vars.LayoutStyle, 2);
    EXPECT_EQ(vars.SipPort, 5060);
    EXPECT_EQ(vars.IaxPort, 4569);
    EXPECT_EQ(vars.RtpPort, 8000);
    EXPECT_EQ(vars.ConferenceId, -1);
    EXPECT_FALSE(vars.UserStatusVisible);
    EXPECT_EQ(vars.Systems().size(), 3U);
    EXPECT_EQ(vars.AccountSystem->DefaultAccount(), nullptr);
}

TEST(GlobalPhoneVariables, HistoryHintCombinesTheCounters) {
    TLanguageTexts texts;
    TGlobalPhoneVariables vars("/tmp", texts, 0);
    EXPECT_EQ(vars.HistoryHint(), texts.GetText("main_hint_history_normal_b"));
    vars.MissedCalls = 3;
    vars.NewVoiceMessages = 2;
    EXPECT_EQ(vars.HistoryHint(), "3 missed call(s)\r\n2 new voice message(s)");
    vars.MissedCalls = 0;
    EXPECT_EQ(vars.HistoryHint(), "2 new voice message(s)");
}

TEST(UserDataDirectory, HomeVariableWinsAndTheDirectoryIsCreatedAndEntered) {
    QTemporaryDir scratch;
    const QString previous = QDir::currentPath();
    const QString home = scratch.path() + "/nested/home";
    qputenv("RINGOVA_HOME", home.toUtf8());
    QString path, error;
    EXPECT_TRUE(TUserDataDirectory::Prepare(path, error)) << error.toStdString();
    EXPECT_EQ(path, home);
    EXPECT_EQ(QDir::currentPath(), home);
    qunsetenv("RINGOVA_HOME");
    qputenv("XDG_CONFIG_HOME", scratch.path().toUtf8());
    EXPECT_EQ(TUserDataDirectory::Path(), scratch.path() + "/ringova");
    QDir::setCurrent(previous);
}

}  // namespace
