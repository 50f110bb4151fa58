// One client per user, with real ringova processes as the second (and third) start.
#include "single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "../qt_core_app.h"
#include "jack_dummy_server.h"
#include "peer_process.h"

namespace {

using namespace std::chrono_literals;

class SingleInstance : public ::testing::Test {
  protected:
    void SetUp() override {
        TestCoreApp();
        // The socket lives in the temporary directory: one of this test's own.
        qputenv("TMPDIR", sockets.path().toUtf8());
        qputenv("RINGOVA_HOME", home.path().toUtf8());
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    void TearDown() override { qunsetenv("TMPDIR"); }

    std::unique_ptr<PeerProcess> StartClient(const std::string& name,
                                             std::vector<std::string> parameters = {}) {
        std::vector<std::string> argv{RINGOVA_PROGRAM_PATH};
        argv.insert(argv.end(), parameters.begin(), parameters.end());
        return std::make_unique<PeerProcess>(
            argv, home.filePath(QString::fromStdString(name)).toStdString() + ".log");
    }
    bool Answers() {
        QLocalSocket probe;
        probe.connectToServer(TSingleInstance::ServerName());
        return probe.waitForConnected(200);
    }
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    QTemporaryDir sockets;
    QTemporaryDir home;
};

TEST_F(SingleInstance, ASecondStartHandsOverItsParametersAndEndsAtOnce) {
    TSingleInstance first;
    ASSERT_TRUE(first.Claim());
    QStringList received;
    QObject::connect(&first, &TSingleInstance::ParameterReceived,
                     [&](const QString& parameter) { received << parameter; });
    const std::string longParameter = "callto:" + std::string(5000, '7');
    auto second = StartClient("second", {"ACCOUNT_FILE=/home/u/office.ringova", longParameter});
    std::optional<int> exitCode;
    ASSERT_TRUE(WaitFor([&] { return (exitCode = second->Wait(0ms)).has_value(); }, 10s));
    EXPECT_EQ(*exitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return received.size() == 2; }, 5s));
    EXPECT_EQ(received[0], "ACCOUNT_FILE=/home/u/office.ringova");
    EXPECT_EQ(received[1].size(), TSingleInstance::kMaxParameterLength);
    EXPECT_FALSE(QFile::exists(home.filePath("ringova2.key"))) << "the second start made no state";
}

TEST_F(SingleInstance, AnInstanceKilledOutrightDoesNotStopTheNextStart) {
    RingovaTest::JackDummyServer sound;
    ASSERT_TRUE(sound.Start("rgs" + std::to_string(getpid()), 8000, 128));
    auto crashed = StartClient("crashed");
    ASSERT_TRUE(WaitFor([&] { return Answers(); }, 20s));
    crashed->Kill();
    ASSERT_FALSE(Answers());

    auto next = StartClient("next");
    ASSERT_TRUE(WaitFor([&] { return Answers() || !next->Running(); }, 20s));
    ASSERT_TRUE(next->Running()) << ReadFile(next->logPath());
    auto third = StartClient("third", {"dial=100"});
    const auto exitCode = third->Wait(10s);
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, 0);
    EXPECT_TRUE(next->Running()) << "the instance that came up keeps running";
}

}  // namespace
