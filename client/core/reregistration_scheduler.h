#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

// Turns wake-ups and network changes into re-registrations without flooding the
// registrar: a request waits a short settling time (more requests meanwhile join it), and
// two re-registrations are at least a minimum interval apart, however often the link
// flaps. UI thread only.
class TReregistrationScheduler : public QObject {
    Q_OBJECT
  public:
    TReregistrationScheduler(std::function<void()> reregister, int settleMs, int minIntervalMs);

    void Request();
    bool Pending() const { return timer_.isActive(); }

  private:
    void Run();

    std::function<void()> reregister_;
    int settleMs_;
    int minIntervalMs_;
    QTimer timer_;
    QElapsedTimer sinceLast_;
};
