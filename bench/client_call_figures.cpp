// How quickly the window places and takes up a call, over ten calls to baresip on
// loopback: from the dial button's click to the INVITE on the wire, and from the peer's
// 200 OK on the wire to the line's button showing the talking call. Wire times come from
// a capture on lo (needs root); window times from the same wall clock. Run by hand:
//   build/bench/client_call_figures
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "client_application.h"
#include "cv_bitmap_button.h"
#include "jack_dummy_server.h"
#include "loopback_capture.h"
#include "peer_account_home.h"
#include "phone_lines.h"
#include "skinned_phone_variables.h"
#include "support/baresip_peer.h"

namespace {

constexpr int kCalls = 10;
constexpr int kClientSipPort = 5060;

bool Until(const std::function<bool()>& done, int timeoutMs) {
    const qint64 end = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    while (!done()) {
        if (QDateTime::currentMSecsSinceEpoch() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

double NowSeconds() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count()) /
           1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.size() % 2 == 1 ? values[values.size() / 2]
                                  : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
}

void Print(const char* what, const std::vector<double>& ms) {
    std::printf("%s: median %.1f ms (", what, Median(ms));
    for (const double value : ms) std::printf(" %.1f", value);
    std::printf(" )\n");
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("RINGOVA_SIP_ADDRESS", "127.0.0.1", 1);
    QApplication app(argc, argv);
    RingovaTest::JackDummyServer sound;
    if (!sound.Start("rfig" + std::to_string(getpid()), 8000, 128)) return 1;
    BaresipPeer peer("client-figures", 440, "bob");
    QTemporaryDir home;
    if (!WritePeerAccountHome(home.path(), peer.port())) return 1;
    TClientApplication client({home.path(),
                               {QStringLiteral(RINGOVA_ENGINE_PATH)},
                               {},
                               nullptr,
                               [](const QString&, const QString& text) {
                                   std::fprintf(stderr, "%s\n", qPrintable(text));
                               }});
    if (!client.StartClient()) return 1;
    LoopbackCapture capture(TestDirectory("client-figures"),
                            {static_cast<uint16_t>(kClientSipPort), peer.port()});

    TPhoneLine& line = client.Lines().Line(0);
    double talkingAt = 0;
    QObject::connect(&line, &TPhoneLine::LookChanged, [&] {
        if (line.State() == lsTalking && talkingAt == 0) talkingAt = NowSeconds();
    });
    auto& skin = client.Vars().Skin();
    auto* dial = skin.FindSkinControl<TCvBitmapButton>(QStringLiteral("SkinDialB"));
    auto* hangup = skin.FindSkinControl<TCvBitmapButton>(QStringLiteral("SkinHangupB"));
    auto* box = skin.FindSkinControl<QComboBox>(QStringLiteral("SkinExtensionC"));
    std::vector<double> clicks, talking;
    for (int i = 0; i < kCalls; ++i) {
        box->setEditText(QStringLiteral("bob"));
        talkingAt = 0;
        clicks.push_back(NowSeconds());
        QTest::mouseClick(dial, Qt::LeftButton);
        if (!Until([&] { return talkingAt != 0; }, 10000)) {
            std::fprintf(stderr, "call %d was not answered; see %s\n", i + 1,
                         peer.logPath().c_str());
            return 1;
        }
        talking.push_back(talkingAt);
        Until([] { return false; }, 300);
        QTest::mouseClick(hangup, Qt::LeftButton);
        Until([] { return false; }, 300);
    }
    // Lets the last call's packets reach the capture file.
    Until([] { return false; }, 1000);
    const auto invites = capture.Rows("sip.Method == INVITE && udp.srcport == 5060",
                                      {"frame.time_epoch"}, kClientSipPort);
    const auto answers =
        capture.Rows("sip.Status-Code == 200 && sip.CSeq.method == INVITE && udp.dstport == 5060",
                     {"frame.time_epoch"}, kClientSipPort);
    if (invites.size() != kCalls || answers.size() != kCalls) {
        std::fprintf(stderr, "captured %zu INVITEs and %zu answers for %d calls\n", invites.size(),
                     answers.size(), kCalls);
        return 1;
    }
    std::vector<double> toInvite, toTalking;
    for (int i = 0; i < kCalls; ++i) {
        toInvite.push_back((std::stod(invites[i][0]) - clicks[i]) * 1000);
        toTalking.push_back((talking[i] - std::stod(answers[i][0])) * 1000);
    }
    Print("dial click to INVITE on the wire", toInvite);
    Print("200 OK on the wire to the line showing talking", toTalking);
    return 0;
}
