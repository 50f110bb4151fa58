// Wake-ups from logind, sent on a private bus by a test that owns logind's name, and the
// scheduling of the re-registration they ask for.
#include "logind_power_events.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "../private_session_bus.h"
#include "../qt_core_app.h"
#include "peer_process.h"
#include "reregistration_scheduler.h"

namespace {

using namespace std::chrono_literals;

void RunEventsFor(std::chrono::milliseconds span, const std::function<bool()>& done = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < deadline && !(done && done())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(5ms);
    }
}

bool SendPrepareForSleep(QDBusConnection& sender, bool sleeping) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    return sender.send(signal);
}

TEST(LogindPowerEvents, OnlyLogindsWakeUpCounts) {
    TestCoreApp();
    PrivateBus bus;
    QDBusConnection client = bus.Connect("client");
    QDBusConnection logind = bus.Connect("logind");
    QDBusConnection stranger = bus.Connect("stranger");
    ASSERT_TRUE(client.isConnected() && logind.isConnected() && stranger.isConnected());
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    TLogindPowerEvents power(client);
    ASSERT_TRUE(power.Listening());
    int resumed = 0;
    QObject::connect(&power, &TPowerEvents::Resumed, [&] { ++resumed; });

    ASSERT_TRUE(SendPrepareForSleep(logind, true));
    ASSERT_TRUE(SendPrepareForSleep(stranger, false));
    RunEventsFor(500ms);
    EXPECT_EQ(resumed, 0) << "going to sleep, or a sender that is not logind";
    ASSERT_TRUE(SendPrepareForSleep(logind, false));
    RunEventsFor(5s, [&] { return resumed > 0; });
    EXPECT_EQ(resumed, 1);
}

TEST(ReregistrationScheduler, RequestsSettleAndRunsStayAnIntervalApart) {
    TestCoreApp();
    int runs = 0;
    TReregistrationScheduler scheduler([&] { ++runs; }, 20, 600);
    for (int i = 0; i < 5; ++i) scheduler.Request();
    RunEventsFor(2s, [&] { return runs > 0; });
    EXPECT_EQ(runs, 1) << "a burst of requests is one re-registration";
    scheduler.Request();
    RunEventsFor(200ms);
    EXPECT_EQ(runs, 1) << "a flapping link waits out the interval";
    EXPECT_TRUE(scheduler.Pending());
    RunEventsFor(3s, [&] { return runs > 1; });
    EXPECT_EQ(runs, 2);
}

}  // namespace
