#include "logind_power_events.h"

TLogindPowerEvents::TLogindPowerEvents(QDBusConnection bus)
    : listening_(bus.isConnected() && bus.connect(QStringLiteral("org.freedesktop.login1"),
                                                  QStringLiteral("/org/freedesktop/login1"),
                                                  QStringLiteral("org.freedesktop.login1.Manager"),
                                                  QStringLiteral("PrepareForSleep"), this,
                                                  SLOT(PrepareForSleep(bool)))) {}

void TLogindPowerEvents::PrepareForSleep(bool sleeping) {
    if (!sleeping) emit Resumed();
}
