#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <thread>

#include "../qt_test_app.h"
#include "client_application.h"
#include "jack_dummy_server.h"
#include "log_form.h"

// The whole client in this process, on a private data directory, with the messages it
// would show in boxes recorded instead.
class ClientFixture : public ::testing::Test {
  public:
    QApplication& app = TestApp();

    ~ClientFixture() override {
        // The engine stops, and the test leaves the data directory before it is removed.
        client.reset();
        QDir::setCurrent(startDir);
    }

    // A JACK dummy server is the client's sound card; without it the engine cannot start.
    void StartSound() { ASSERT_TRUE(sound.Start("rgc" + std::to_string(getpid()), 8000, 128)); }

    void WriteConfiguration(const QByteArray& body) {
        QFile file(home.filePath("ringova2.conf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?><options>" + body +
                   "<filters>0</filters><codecs><enhance_decoding>1</enhance_decoding>"
                   "<quality>4</quality><bitrate>8</bitrate><variable_bit_rate>0"
                   "</variable_bit_rate><average_bit_rate>0</average_bit_rate><complexity>3"
                   "</complexity></codecs></options>");
    }

    QByteArray ReadFile(const QString& name) const {
        QFile file(home.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool Start(QStringList candidates = {QStringLiteral(RINGOVA_ENGINE_PATH)}) {
        // As the program does: bare file names (the engine's log) land in the data directory.
        QDir::setCurrent(home.path());
        // SIP, and media with it, on loopback only.
        qputenv("RINGOVA_SIP_ADDRESS", "127.0.0.1");
        TClientApplication::Options options{
            home.path(),
            std::move(candidates),
            {},
            [this](const QString&, const QString& text) { fatal << text; },
            [this](const QString& caption, const QString& text) {
                errors << caption + QStringLiteral(": ") + text;
            },
            100,
            1000};
        client = std::make_unique<TClientApplication>(options);
        return client->StartClient();
    }

    // Runs the event loop (and so the engine's poll) until done() or the timeout.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    QString Log() const { return client->LogWindow().Memo()->toPlainText(); }

    const QString startDir = QDir::currentPath();
    RingovaTest::JackDummyServer sound;
    QTemporaryDir home;
    QStringList fatal;
    QStringList errors;
    std::unique_ptr<TClientApplication> client;
};
