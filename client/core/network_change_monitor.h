#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// Tells when the host's IPv4 addresses or links change, as the kernel announces it over
// a netlink route socket. Several announcements in a row come as several signals; the
// listener decides how often to act. UI thread only.
class TNetworkChangeMonitor : public QObject {
    Q_OBJECT
  public:
    TNetworkChangeMonitor();
    ~TNetworkChangeMonitor() override;
    // False when the kernel refused the socket; nothing is then reported.
    bool Listening() const { return socket_ >= 0; }

  signals:
    void Changed();

  private:
    void Drain();

    int socket_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};
