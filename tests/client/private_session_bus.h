#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <thread>

#include "peer_process.h"

// A dbus-daemon of this test's own, with the session bus's policy. It starts no service on
// demand (the session bus would, with the test's display): the test decides which run.
class PrivateBus {
  public:
    PrivateBus() {
        const QString socket = directory_.filePath("bus");
        address_ = "unix:path=" + socket;
        const QString config = directory_.filePath("bus.conf");
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
                "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                "<policy context=\"default\"><allow send_destination=\"*\" "
                "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                "</policy></busconfig>\n");
            file.close();
        }
        daemon_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{"dbus-daemon", "--config-file=" + config.toStdString(),
                                     "--nofork", "--nopidfile",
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
