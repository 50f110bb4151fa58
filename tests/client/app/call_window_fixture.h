#pragma once

// The whole client with the real engine, its sound device a JACK dummy server at 8 kHz,
// driven through its windows on a private Xvfb display as a user would; baresip and other
// peers on 127.0.0.1 are the other parties.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <functional>
#include <iostream>
#include <span>

#include "../xvfb_environment.h"
#include "call_control.h"
#include "client_application.h"
#include "corvane_track_bar_and_progress_bar.h"
#include "cv_bitmap_button.h"
#include "jack_dummy_server.h"
#include "jack_tone_probe.h"
#include "jack_tone_source.h"
#include "peer_account_home.h"
#include "phone_lines.h"
#include "ringova_main_form.h"
#include "sip_peers.h"
#include "skinned_phone_variables.h"
#include "support/baresip_peer.h"
#include "tone_analysis.h"
#include "tshark_capture.h"
#include "wave_file.h"

namespace {

using namespace std::chrono_literals;

const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

constexpr double kClientTone = 1000;  // into the engine's microphone
constexpr int kPeerTone = 440;
const std::string kCapturePorts = "^PortAudio:in_";
// The speaker and the ring device may be separate streams.
const std::string kPlaybackPorts = "^PortAudio[^:]*:out_";
// The client's SIP port with its default configuration.
constexpr int kClientSipPort = 5060;

class CallWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApp();
        setenv("RINGOVA_SIP_ADDRESS", "127.0.0.1", 1);
        ASSERT_TRUE(sound_.Start("rcw" + std::to_string(getpid()), 8000, 128));
        ASSERT_TRUE(home_.isValid());
    }

    // Starts the client with one account straight at the peer (see WritePeerAccountHome).
    void StartClient(int peerPort) {
        ASSERT_TRUE(WritePeerAccountHome(home_.path(), peerPort));
        LaunchClient();
    }

    // Starts the client on the configuration in its data directory.
    void LaunchClient() {
        TClientApplication::Options options{
            home_.path(),
            {QStringLiteral(RINGOVA_ENGINE_PATH)},
            {},
            [this](const QString&, const QString& text) { errors_ << text; },
            [this](const QString&, const QString& text) { errors_ << text; }};
        options.NotificationBus = notificationBus_;
        client_ = std::make_unique<TClientApplication>(std::move(options));
        ASSERT_TRUE(client_->StartClient()) << errors_.join('\n').toStdString();
        client_->Vars().LogSystem.SetMaxLevel(TLogSystem::kDebugLevel);
        QObject::connect(&client_->Vars().LogSystem, &TLogSystem::LineLogged,
                         [this](const QString& line) { log_ << line; });
    }

    void TearDown() override {
        if (HasFailure()) std::cerr << "client log:\n" << log_.join('\n').toStdString() << "\n";
        client_.reset();
    }

    TClientApplication& window() { return *client_; }
    TPhoneLines& lines() { return client_->Lines(); }
    template <typename T>
    T* Control(const char* name) {
        return client_->Vars().Skin().FindSkinControl<T>(QString::fromLatin1(name));
    }
    void Click(const char* name) {
        auto* button = Control<TCvBitmapButton>(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void Type(const QString& text) {
        auto* box = Control<QComboBox>("SkinExtensionC");
        ASSERT_NE(box, nullptr);
        box->lineEdit()->setFocus();
        box->clearEditText();
        QTest::keyClicks(box->lineEdit(), text);
    }

    // scripts/screenshots keeps the main window as it looks now for the documentation.
    void Snapshot(const char* name) {
        const QString shots = qEnvironmentVariable("RINGOVA_SCREENSHOT_DIR");
        if (shots.isEmpty()) return;
        Run(std::chrono::milliseconds(600));  // one refresh of the call time and buttons
        EXPECT_TRUE(client_->MainWindow().grab().save(shots + "/" + name));
    }

    // Runs the window's event loop (and with it the engine's 50 ms poll) until done.
    static bool Until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        return true;
    }
    static void Run(std::chrono::milliseconds span) {
        Until([] { return false; }, span);
    }
    template <typename Connect>
    static bool ConnectWithin(Connect connect, std::chrono::milliseconds timeout) {
        return Until([&] { return connect() > 0; }, timeout);
    }

    // The telephone events of a stopped capture, one per key press (an event's packets
    // repeat its id).
    static std::vector<std::string> DtmfEvents(RingovaTest::TsharkCapture& capture) {
        std::vector<std::string> digits;
        for (const std::string& id :
             capture.Dissect("-Y rtpevent -T fields -e rtpevent.event_id")) {
            if (digits.empty() || digits.back() != id) digits.push_back(id);
        }
        return digits;
    }

    static std::vector<float> Recording(const BaresipPeer& peer) {
        RingovaTest::WaveFile wave;
        for (int i = 0; i < 100; ++i) {
            wave = RingovaTest::WaveFile::Load(peer.ReceivedAudioPath());
            if (wave.ValidPcmHeader(8000)) break;
            Run(50ms);
        }
        EXPECT_TRUE(wave.ValidPcmHeader(8000)) << "no complete recording; see " << peer.logPath();
        return RingovaTest::ToFullScale(wave.Samples());
    }

    RingovaTest::JackDummyServer sound_;
    QTemporaryDir home_;
    QStringList errors_;
    QStringList log_;
    // The bus the client's notifications go to; empty: the session bus.
    QString notificationBus_;
    std::unique_ptr<TClientApplication> client_;
};

}  // namespace
