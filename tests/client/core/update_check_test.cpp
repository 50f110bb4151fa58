#include "update_check.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <memory>

#include "../qt_core_app.h"
#include "../update_server.h"
#include "check_for_updates_thread.h"
#include "global_phone_variables.h"
#include "language_texts.h"
#include "update_response.h"

namespace {

struct ResponseCase {
    const char* name;
    const char* response;
    long long engineVersion;
    bool available;
    const char* address;
};

TEST(UpdateResponse, VersionCases) {
    const ResponseCase cases[] = {
        {"both versions equal our own", "2.00,226,http://dl.example/x\r\n", 226, false, ""},
        {"newer client, line break dropped", "2.10,5,http://dl.example/new\r\n", 4, true,
         "http://dl.example/new"},
        {"only the engine is newer", "2.00,227,https://dl.example/e\n", 226, true,
         "https://dl.example/e"},
        {"older client, same engine", "1.90,226,http://dl.example/x\n", 226, false, ""},
        {"no commas at all", "http://dl.example/x\n", 226, false, ""},
        {"no commas, a number", "9.99\n", 226, false, ""},
        {"one comma: the address follows it", "2.50,http://dl.example/one\n", 226, true,
         "http://dl.example/one"},
        {"fields that do not parse signal nothing", "new,latest,http://dl.example/x\n", 1, false,
         ""},
        {"only the first two fields count", "2.00,226,3.00,999\n", 226, false, ""},
        {"commas after the second stay in the address", "3.00,1,http://dl.example/a,b\n", 226, true,
         "http://dl.example/a,b"},
        {"an address that is no web address is never offered", "3.00,1,file:///etc/passwd\n", 226,
         false, ""},
        {"an address without a final line break keeps its last character",
         "3.00,1,http://dl.example/abc", 226, true, "http://dl.example/abc"},
        {"an address without a host is none", "3.00,1,http:dl\n", 226, false, ""},
        {"the scheme is read in any case", "3.00,1,HTTPS://dl.example/x\n", 226, true,
         "https://dl.example/x"},
        {"empty answer", "", 226, false, ""},
    };
    for (const ResponseCase& c : cases) {
        const TUpdateResponse r =
            TUpdateResponse::Parse(QString::fromLatin1(c.response), c.engineVersion);
        EXPECT_EQ(r.Available, c.available) << c.name;
        EXPECT_EQ(r.Address, QString::fromLatin1(c.address)) << c.name;
    }
}

TEST(UpdateResponse, RequestCarriesBothVersionsOnTheCounterPath) {
    const QUrl url = TCheckForUpdatesThread::RequestUrl(QUrl("http://127.0.0.1:8080"), "226");
    EXPECT_EQ(url.toString(), "http://127.0.0.1:8080/counter/?version=2.00&dllversion=226");
}

class UpdateCheckTest : public ::testing::Test {
  protected:
    QCoreApplication& app = TestCoreApp();
    TLanguageTexts texts;
    TGlobalPhoneVariables vars{"/tmp", texts, 0};

    bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    QStringList logged;
    void RecordLog() {
        QObject::connect(&vars.LogSystem, &TLogSystem::LineLogged,
                         [this](const QString& line) { logged << line; });
    }
};

TEST_F(UpdateCheckTest, NewerVersionOnTheServerIsReportedWithItsAddress) {
    UpdateServer server(QByteArray("2.10,5,http://dl.example/ringova\r\n"));
    vars.UpdateAddress = server.Address();
    TUpdateCheck check(vars, "4", 5000);
    check.StartUpdateCheck();
    ASSERT_TRUE(WaitFor([&] { return check.Running() == 0; }, 10000));
    EXPECT_TRUE(vars.NewVersionAvailable);
    EXPECT_EQ(vars.NewVersionUrl, "http://dl.example/ringova");
    EXPECT_TRUE(server.Request().startsWith("GET /counter/?version=2.00&dllversion=4 HTTP/1.1"))
        << server.Request().toStdString();
}

TEST_F(UpdateCheckTest, SameVersionsLeaveTheStateAlone) {
    UpdateServer server(QByteArray("2.00,226,http://dl.example/ringova\r\n"));
    vars.UpdateAddress = server.Address();
    TUpdateCheck check(vars, "226", 5000);
    check.StartUpdateCheck();
    ASSERT_TRUE(WaitFor([&] { return check.Running() == 0; }, 10000));
    EXPECT_FALSE(vars.NewVersionAvailable);
    EXPECT_TRUE(vars.NewVersionUrl.isEmpty());
}

TEST_F(UpdateCheckTest, FailuresAreSilentAndLogged) {
    // A port nobody listens on, an address that is not http, an engine version that is no
    // number: each ends quietly with one log line and no report.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    const std::pair<QString, QString> cases[] = {
        {refused, "226"}, {"ftp://127.0.0.1/", "226"}, {refused, "beta"}};
    for (const auto& [address, engine] : cases) {
        logged.clear();
        RecordLog();
        vars.UpdateAddress = address;
        TUpdateCheck check(vars, engine, 5000);
        check.StartUpdateCheck();
        ASSERT_TRUE(WaitFor([&] { return check.Running() == 0; }, 10000)) << address.toStdString();
        QCoreApplication::processEvents();
        EXPECT_FALSE(vars.NewVersionAvailable);
        EXPECT_EQ(logged.size(), 1) << address.toStdString() << " " << engine.toStdString();
        QObject::disconnect(&vars.LogSystem, &TLogSystem::LineLogged, nullptr, nullptr);
    }
}

TEST_F(UpdateCheckTest, HangingServerNeitherHoldsTheUiThreadNorOutlivesItsBound) {
    UpdateServer server(std::nullopt);
    vars.UpdateAddress = server.Address();
    RecordLog();
    auto check = std::make_unique<TUpdateCheck>(vars, "226", 400);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    QElapsedTimer clock;
    clock.start();
    check->StartUpdateCheck();
    ASSERT_TRUE(WaitFor([&] { return check->Running() == 0; }, 5000));
    // The UI thread kept turning while the request hung, and the timeout ended it.
    EXPECT_GE(ticks, 10);
    EXPECT_GE(clock.elapsed(), 350);
    QCoreApplication::processEvents();
    EXPECT_FALSE(vars.NewVersionAvailable);
    EXPECT_EQ(logged.size(), 1);

    // Ending the program during a hanging check does not wait for the timeout.
    check = std::make_unique<TUpdateCheck>(vars, "226", 60000);
    check->StartUpdateCheck();
    ASSERT_TRUE(WaitFor([&] { return !server.Request().isEmpty(); }, 5000));
    clock.restart();
    check.reset();
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(UpdateCheckTest, NothingIsAskedWhenTheSettingIsOff) {
    UpdateServer server(QByteArray("9.00,999,http://dl.example/x\n"));
    vars.UpdateAddress = server.Address();
    vars.CheckForUpdates = false;
    TUpdateCheck check(vars, "226", 5000);
    check.StartUpdateCheck();
    EXPECT_EQ(check.Running(), 0);
    WaitFor([] { return false; }, 200);
    EXPECT_TRUE(server.Request().isEmpty());
}

}  // namespace
