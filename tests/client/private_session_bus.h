#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <thread>

#include "peer_process.h"

// A dbus-daemon of this test's own, with the session bus's policy.
class PrivateBus {
  public:
    PrivateBus() {
        const QString socket = directory_.filePath("bus");
        address_ = "unix:path=" + socket;
        daemon_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--address=" + address_.toStdString()},
            directory_.filePath("dbus.log").toStdString());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!QFile::exists(socket) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    QDBusConnection Connect(const QString& name) {
        return QDBusConnection::connectToBus(address_, name);
    }
    const QString& Address() const { return address_; }

  private:
    QTemporaryDir directory_;
    QString address_;
    std::unique_ptr<PeerProcess> daemon_;
};
