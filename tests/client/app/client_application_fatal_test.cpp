// Start-ups that must end with one fatal box, a failed start and nothing saved.
#include <QDir>

#include "client_fixture.h"

namespace {

class FatalStart : public ClientFixture {
  protected:
    void SetUp() override {
        WriteConfiguration("<general><log_visible>1</log_visible></general>");
        before = ReadFile("ringova2.conf");
    }
    void ExpectOneBoxAndNothingSaved(const char* text) {
        ASSERT_EQ(fatal.size(), 1) << fatal.join('|').toStdString();
        EXPECT_TRUE(fatal.front().contains(text)) << fatal.front().toStdString();
        EXPECT_TRUE(errors.isEmpty());
        QCoreApplication::processEvents();
        EXPECT_EQ(ReadFile("ringova2.conf"), before);
    }
    QByteArray before;
};

TEST_F(FatalStart, NoEngineLibrary) {
    EXPECT_FALSE(Start({home.filePath("lib/libringova_engine.so")}));
    ExpectOneBoxAndNothingSaved("Cannot initialize library.");
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList{"ringova2.conf"});
}

TEST_F(FatalStart, AnEngineThatLacksAnExport) {
    EXPECT_FALSE(Start({QStringLiteral(RINGOVA_STUB_ENGINE_PATH)}));
    ExpectOneBoxAndNothingSaved("An error occoured while loading the dll: ");
    EXPECT_TRUE(fatal.front().startsWith("Cannot initialize library."));
}

TEST_F(FatalStart, TheCallManagerDoesNotStartWhenNoSoundDeviceOpens) {
    // No sound card, and a null device told to capture from a file that is not there.
    RingovaTest::JackDummyServer::UseNoServer();
    qputenv("RINGOVA_NULL_CAPTURE", home.filePath("missing.wav").toUtf8());
    const bool started = Start();
    qunsetenv("RINGOVA_NULL_CAPTURE");
    EXPECT_FALSE(started);
    ExpectOneBoxAndNothingSaved("Cannot initialize the call manager.");
}

}  // namespace
