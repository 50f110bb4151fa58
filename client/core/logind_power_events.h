#pragma once

#include <QDBusConnection>

#include "power_events.h"

// Suspend and resume as systemd-logind announces them on the system bus: its
// PrepareForSleep signal, false once the machine runs again. Only the bus name logind
// owns is listened to. UI thread only.
class TLogindPowerEvents : public TPowerEvents {
    Q_OBJECT
  public:
    explicit TLogindPowerEvents(QDBusConnection bus = QDBusConnection::systemBus());
    // False when the bus could not be reached; the client then never hears of a resume.
    bool Listening() const { return listening_; }

  private slots:
    void PrepareForSleep(bool sleeping);

  private:
    bool listening_;
};
