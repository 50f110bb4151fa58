// The windows beside the main window that serve calls, driven as a user would with the
// real engine and baresip as the other parties: the incoming-call dialog, the desktop
// notification (a real notification server on the test's own bus), the DTMF pad, the dial
// box's clipboard actions, always on top and the choice of sound devices by name.

#include "call_companions.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>

#include "../private_session_bus.h"
#include "always_on_top.h"
#include "call_window_fixture.h"
#include "companion_dock.h"
#include "data_windows.h"
#include "dial_box_menu.h"
#include "dtmf_form.h"
#include "history_form.h"
#include "incoming_call_alert.h"
#include "incoming_call_reaction_form.h"
#include "incoming_call_reactions.h"
#include "notification_server.h"
#include "quick_dial_form.h"

namespace {

class CallCompanionsTest : public CallWindowTest {
  protected:
    TCallCompanions& companions() { return client_->Companions(); }
    TIncomingCallReactionF& Dialog(int line) { return companions().Reactions().Dialog(line); }

    // Once the line's dialog shows, acts on it (the dialog is modal: this runs inside it).
    void WhenDialogShows(int line, std::function<void(TIncomingCallReactionF&)> act) {
        auto* poll = new QTimer(client_.get());
        QObject::connect(poll, &QTimer::timeout, [this, poll, line, act] {
            TIncomingCallReactionF& dialog = Dialog(line);
            if (!dialog.isVisible()) return;
            poll->stop();
            poll->deleteLater();
            act(dialog);
        });
        poll->start(50);
    }
    static void ClickButton(TIncomingCallReactionF& dialog, const QString& caption) {
        for (auto* button : dialog.findChildren<TCvBitmapButton*>()) {
            if (button->Caption() == caption) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no button " << caption.toStdString();
    }
    QString Text(const char* key) { return client_->Vars().Texts().GetText(key); }
};

// Accept in the first call's dialog answers it; Reject in the dialog of a second call on
// line 2 ends that call only, and the first goes on as the current line.
TEST_F(CallCompanionsTest, IncomingCallDialogActsOnTheCallItAsksAbout) {
    BaresipPeer first("dialog-first", kPeerTone, "bob");
    BaresipPeer second("dialog-second", 600, "carol");
    StartClient(first.port());
    client_->Vars().PopupMenu = true;
    const std::string me = "sip:alice@127.0.0.1:" + std::to_string(kClientSipPort);

    QString asked;
    WhenDialogShows(0, [&](TIncomingCallReactionF& dialog) {
        asked = dialog.Caller();
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    ASSERT_TRUE(first.Dial(me));
    ASSERT_TRUE(Until([&] { return lines().Line(0).State() == lsTalking; }, 10s))
        << "see " << first.logPath();
    EXPECT_TRUE(asked.contains("bob")) << asked.toStdString();
    EXPECT_FALSE(Dialog(0).isVisible());

    WhenDialogShows(1, [&](TIncomingCallReactionF& dialog) {
        asked = dialog.Caller();
        ClickButton(dialog, Text("button_reject_caption"));
    });
    const size_t before = ReadFile(second.logPath()).size();
    ASSERT_TRUE(second.Dial(me));
    ASSERT_TRUE(Until([&] { return !asked.contains("bob"); }, 10s)) << "see " << second.logPath();
    EXPECT_TRUE(asked.contains("carol")) << asked.toStdString();
    ASSERT_TRUE(Until([&] { return lines().Line(1).State() == lsIdle; }, 5s));
    ASSERT_TRUE(Until(
        [&] { return ReadFile(second.logPath()).find("closed", before) != std::string::npos; }, 5s))
        << "the rejected caller's call went on; see " << second.logPath();
    EXPECT_EQ(&lines().Current(), &lines().Line(0));
    EXPECT_EQ(lines().Line(0).State(), lsTalking);
    EXPECT_FALSE(lines().Line(0).Held);
    ASSERT_TRUE(first.Hangup());
    ASSERT_TRUE(Until([&] { return lines().Line(0).State() == lsIdle; }, 5s));
}

// Ignore lets the call ring on (the window still answers it); a caller who gives up while
// the dialog asks takes the dialog away with the call.
TEST_F(CallCompanionsTest, IgnoredCallRingsOnAndAVanishedCallClosesItsDialog) {
    BaresipPeer peer("dialog-ignore", kPeerTone, "bob");
    StartClient(peer.port());
    client_->Vars().PopupMenu = true;
    const std::string me = "sip:alice@127.0.0.1:" + std::to_string(kClientSipPort);
    TPhoneLine& line = lines().Line(0);

    WhenDialogShows(
        0, [](TIncomingCallReactionF& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    ASSERT_TRUE(peer.Dial(me));
    ASSERT_TRUE(Until([&] { return line.State() == lsRinging && !Dialog(0).isVisible(); }, 10s));
    Run(1000ms);
    EXPECT_EQ(line.State(), lsRinging) << "ignoring is not answering or refusing";
    Click("SkinDialB");
    ASSERT_TRUE(Until([&] { return line.State() == lsTalking; }, 5s));
    ASSERT_TRUE(peer.Hangup());
    ASSERT_TRUE(Until([&] { return line.State() == lsIdle; }, 5s));

    bool hungUp = false;
    WhenDialogShows(0, [&](TIncomingCallReactionF&) { hungUp = peer.Hangup(); });
    ASSERT_TRUE(peer.Dial(me));
    ASSERT_TRUE(Until([&] { return hungUp && line.State() == lsIdle; }, 10s));
    EXPECT_FALSE(Dialog(0).isVisible());
    EXPECT_EQ(client_->Vars().MissedCalls, 1);
}

// With the window hidden, each ringing call gets its own notification; its Accept answers
// exactly that call (on line 2 here) and brings the window up, Reject on the other ends
// the call on line 1, and each notification goes away with its call's ringing.
TEST_F(CallCompanionsTest, NotificationAcceptAndRejectActOnTheirOwnCall) {
    PrivateBus bus;
    NotificationServer server("notify-actions", bus.Address().toStdString());
    BaresipPeer first("notify-first", kPeerTone, "bob");
    BaresipPeer second("notify-second", 600, "carol");
    notificationBus_ = bus.Address();
    StartClient(first.port());
    client_->Vars().AutomaticPopup = false;
    client_->MainWindow().hide();
    const std::string me = "sip:alice@127.0.0.1:" + std::to_string(kClientSipPort);

    ASSERT_TRUE(first.Dial(me));
    ASSERT_TRUE(Until([&] { return lines().Line(0).State() == lsRinging; }, 10s));
    ASSERT_TRUE(second.Dial(me));
    ASSERT_TRUE(Until([&] { return lines().Line(1).State() == lsRinging; }, 10s));
    ASSERT_TRUE(Until([&] { return server.Displayed() == 2; }, 5s)) << "see " << server.logPath();

    ASSERT_TRUE(server.Choose("#" + Text("button_accept_caption").toStdString() + " (Line 2 "));
    ASSERT_TRUE(Until([&] { return lines().Line(1).State() == lsTalking; }, 5s));
    EXPECT_EQ(&lines().Current(), &lines().Line(1));
    EXPECT_EQ(lines().Line(0).State(), lsRinging);
    EXPECT_TRUE(client_->MainWindow().isVisible());
    EXPECT_TRUE(Until([&] { return server.Displayed() == 1; }, 5s));

    ASSERT_TRUE(server.Choose("#" + Text("button_reject_caption").toStdString() + " (Line 1 "));
    ASSERT_TRUE(Until([&] { return lines().Line(0).State() == lsIdle; }, 5s));
    EXPECT_EQ(lines().Line(1).State(), lsTalking);
    EXPECT_TRUE(Until([&] { return server.Displayed() == 0; }, 5s));
    Click("SkinHangupB");
}

// A ringing line's notification leaves the screen when the caller gives up; without a
// notification server the tray icon's message tells of the call.
TEST_F(CallCompanionsTest, NotificationGoesWithTheCallAndTheTrayStandsInForAMissingServer) {
    PrivateBus bus;
    BaresipPeer peer("notify-fallback", kPeerTone, "bob");
    const std::string me = "sip:alice@127.0.0.1:" + std::to_string(kClientSipPort);
    {
        NotificationServer server("notify-withdraw", bus.Address().toStdString());
        notificationBus_ = bus.Address();
        StartClient(peer.port());
        client_->Vars().AutomaticPopup = false;
        client_->MainWindow().hide();
        ASSERT_TRUE(peer.Dial(me));
        ASSERT_TRUE(Until([&] { return server.Displayed() == 1; }, 10s));
        ASSERT_TRUE(peer.Hangup());
        ASSERT_TRUE(Until([&] { return lines().Line(0).State() == lsIdle; }, 5s));
        EXPECT_TRUE(Until([&] { return server.Displayed() == 0; }, 5s));
    }
    QSignalSpy tray(&companions().Alert(), &TIncomingCallAlert::TrayMessageSent);
    ASSERT_TRUE(peer.Dial(me));
    ASSERT_TRUE(Until([&] { return tray.count() == 1; }, 10s));
    EXPECT_TRUE(tray.at(0).at(0).toString().contains("Line 1"))
        << tray.at(0).at(0).toString().toStdString();
    ASSERT_TRUE(peer.Hangup());
    ASSERT_TRUE(Until([&] { return lines().Line(0).State() == lsIdle; }, 5s));
}

// The pad opens beside the main window and hides with it. Its digits go into the dial box
// while no call runs; a number on the clipboard is dialled with Ctrl+Shift+V; during the
// call the pad's digits reach the peer as telephone events and keys flash the pad's
// button; the other party's number can be copied.
TEST_F(CallCompanionsTest, DtmfPadAndClipboardDuringACall) {
    BaresipPeer peer("pad-call", kPeerTone, "bob");
    StartClient(peer.port());
    RingovaTest::TsharkCapture capture("udp", TestDirectory("pad-call") + "/pad.pcapng");
    TDTMFF& pad = companions().DtmfPad();
    TRingovaMainF& main = client_->MainWindow();
    Click("SkinShowDTMFB");
    ASSERT_TRUE(pad.isVisible());
    const QRect padFrame = pad.frameGeometry();
    const QRect mainFrame = main.frameGeometry();
    EXPECT_TRUE(padFrame.right() + 1 == mainFrame.left() ||
                padFrame.left() == mainFrame.right() + 1)
        << "the pad is not docked beside the window";

    auto* box = Control<QComboBox>("SkinExtensionC");
    box->clearEditText();
    for (const int digit : {1, 0, 11}) QTest::mouseClick(pad.DigitButton(digit), Qt::LeftButton);
    EXPECT_EQ(box->currentText(), "10#");

    QApplication::clipboard()->setText(QStringLiteral("  bob\nsecond line"));
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    box->lineEdit()->setFocus();
    QTest::keyClick(box->lineEdit(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    TPhoneLine& line = lines().Line(0);
    ASSERT_TRUE(Until([&] { return line.State() == lsTalking; }, 10s)) << "see " << peer.logPath();
    EXPECT_EQ(line.RemoteNumber, "bob");
    Run(500ms);
    QTest::mouseClick(pad.DigitButton(5), Qt::LeftButton);
    Run(400ms);
    QTest::mouseClick(pad.DigitButton(10), Qt::LeftButton);
    Run(400ms);
    main.setFocus();
    QTest::keyClick(&main, Qt::Key_9);
    EXPECT_TRUE(pad.DigitButton(9)->Pressed()) << "the typed digit does not show on the pad";
    EXPECT_TRUE(Until([&] { return !pad.DigitButton(9)->Pressed(); }, 1s));
    EXPECT_EQ(box->currentText(), "bob") << "a digit sent as DTMF went into the dial box";

    QApplication::clipboard()->clear();
    companions().DialBoxMenu()->CopyCaller();
    EXPECT_EQ(QApplication::clipboard()->text(), "bob");
    Click("SkinHangupB");
    capture.Stop();
    EXPECT_EQ(DtmfEvents(capture), (std::vector<std::string>{"5\n", "10\n", "9\n"}));

    main.hide();
    EXPECT_FALSE(pad.isVisible()) << "the pad stays when the window goes to the tray";
    main.show();
    EXPECT_TRUE(pad.isVisible()) << "the pad does not come back with the window";
    Click("SkinShowDTMFB");
    EXPECT_FALSE(pad.isVisible());
}

// The dial box's menu edits its text through the clipboard; with part of the text
// selected, Cut leaves exactly the rest. Always on top, switched in the tray menu, holds
// for the main window and its companion windows without moving them, and is the stored
// setting. The pad and the quick dial list stay docked beside the moving main window and
// go to the tray with it.
TEST_F(CallCompanionsTest, DialBoxMenuAndAlwaysOnTop) {
    StartClient(9);
    TDialBoxMenu* menu = companions().DialBoxMenu();
    ASSERT_NE(menu, nullptr);
    auto* box = Control<QComboBox>("SkinExtensionC");
    const auto action = [&](const char* key) -> QAction* {
        for (QAction* a : menu->Menu().actions()) {
            if (a->text() == Text(key)) return a;
        }
        ADD_FAILURE() << key;
        return nullptr;
    };
    box->setEditText(QStringLiteral("0049301234"));
    box->lineEdit()->setSelection(0, 4);
    action("main_menu_cut")->trigger();
    EXPECT_EQ(box->currentText(), "301234");
    EXPECT_EQ(QApplication::clipboard()->text(), "0049");
    box->lineEdit()->setCursorPosition(6);
    action("main_menu_paste")->trigger();
    EXPECT_EQ(box->currentText(), "3012340049");
    box->lineEdit()->selectAll();
    action("main_menu_delete")->trigger();
    EXPECT_EQ(box->currentText(), "");

    TAlwaysOnTop& onTop = companions().AlwaysOnTop();
    TRingovaMainF& main = client_->MainWindow();
    TDTMFF& pad = companions().DtmfPad();
    EXPECT_TRUE(main.TrayMenu()->actions().contains(&onTop.Action()));
    EXPECT_FALSE(onTop.Action().isChecked()) << "the stored setting is off";
    Click("SkinShowDTMFB");
    Click("SkinShowQuickDialB");
    TQuickDialF& list = client_->DataWindows().QuickDial();
    ASSERT_TRUE(list.isVisible());
    const QRect where = main.geometry();
    const QList<TCorvaneForm*> windows{&main, &pad, &list, &client_->DataWindows().History()};
    const auto onTopCount = [&] {
        return std::count_if(windows.begin(), windows.end(), [](const TCorvaneForm* window) {
            return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        });
    };
    onTop.Action().trigger();
    EXPECT_TRUE(client_->Vars().AlwaysOnTop);
    EXPECT_EQ(onTopCount(), windows.size());
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(main.geometry(), where);
    onTop.Action().trigger();
    EXPECT_EQ(onTopCount(), 0);

    // The built-in skin's compact layout: the pad left of the window and the list right of
    // it, a little below its top, wherever it goes (the screen's edge included).
    const auto docked = [&] {
        const QRect frame = main.frameGeometry();
        const int top = frame.top() + TCompanionDock::kTopOffset;
        EXPECT_EQ(pad.frameGeometry().topRight(), QPoint(frame.left() - 1, top));
        EXPECT_EQ(list.frameGeometry().topLeft(), QPoint(frame.right() + 1, top));
    };
    docked();
    main.move(0, main.y() + 30);
    Run(200ms);
    docked();

    // A click on the tray icon hides the window with its companions and brings them back.
    emit main.TrayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(pad.isVisible());
    EXPECT_FALSE(list.isVisible());
    emit main.TrayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(pad.isVisible());
    EXPECT_TRUE(list.isVisible());
}

// Devices are chosen by their exact name and a direction they have: a playback-only and a
// capture-only device (ALSA devices of the test's own beside the JACK server) are found for
// their direction only and set; a device that records and plays (the engine's null device,
// always listed) is found and set for every use; an unknown name is logged as not found and
// changes nothing.
TEST_F(CallCompanionsTest, SoundDevicesAreChosenByName) {
    const QByteArray jackOnly = qgetenv("ALSA_CONFIG_PATH");
    const QString config = home_.filePath("asound.conf");
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One direction of each opens; the other names a card no machine has.
        file.write("<" + jackOnly +
                   ">\n"
                   "pcm.ringova_test_speaker { type asym playback.pcm \"null\" "
                   "capture.pcm { type hw card 98 } }\n"
                   "pcm.ringova_test_microphone { type asym capture.pcm \"null\" "
                   "playback.pcm { type hw card 98 } }\n");
    }
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config));
    StartClient(9);
    qputenv("ALSA_CONFIG_PATH", jackOnly);
    const TCorvaneVoipLibrary& engine = client_->Library();
    TAudioSystem& audio = *client_->Vars().AudioSystem;
    const auto indexOf = [&](const QString& name, int type) {
        for (int i = 0; i < engine.GetNumberOfAudioDevices(); ++i) {
            const RingovaAudioDeviceInfo* info = engine.GetAudioDeviceInfo(i);
            if (QString::fromUtf8(info->name) == name && engine.GetAudioDeviceType(info) == type)
                return i;
        }
        return -1;
    };

    const QString speaker = QStringLiteral("ringova_test_speaker");
    const QString microphone = QStringLiteral("ringova_test_microphone");
    const QString null = QStringLiteral("Null device");
    ASSERT_NE(indexOf(speaker, 1), -1) << "the engine does not list the playback-only device";
    ASSERT_NE(indexOf(microphone, 0), -1) << "the engine does not list the capture-only device";
    ASSERT_NE(indexOf(null, 2), -1) << "the engine does not list its null device";
    EXPECT_EQ(audio.FindDevice(speaker, 1), indexOf(speaker, 1));
    EXPECT_EQ(audio.FindDevice(speaker, 0), -1) << "a playback device chosen for recording";
    EXPECT_EQ(audio.FindDevice(microphone, 0), indexOf(microphone, 0));
    EXPECT_EQ(audio.FindDevice(microphone, 1), -1) << "a recording device chosen for playback";
    EXPECT_EQ(audio.FindDevice(null, 0), indexOf(null, 2));
    EXPECT_EQ(audio.FindDevice(null, 1), indexOf(null, 2));
    audio.SetOutputDevice(speaker);
    EXPECT_EQ(engine.GetCurrentOutputDevice(), indexOf(speaker, 1));
    EXPECT_EQ(audio.OutputDevice, speaker);
    audio.SetInputDevice(microphone);
    EXPECT_EQ(engine.GetCurrentInputDevice(), indexOf(microphone, 0));
    EXPECT_EQ(audio.InputDevice, microphone);

    log_.clear();
    audio.SetInputDevice(QStringLiteral("No Such Card"));
    EXPECT_EQ(engine.GetCurrentInputDevice(), indexOf(microphone, 0));
    EXPECT_EQ(audio.InputDevice, microphone);
    EXPECT_TRUE(log_.join('\n').contains(TTextSource::Subst(1, QStringLiteral("No Such Card"),
                                                            Text("error_input_device_not_found"))))
        << log_.join('\n').toStdString();

    // A saved null-device choice, as the options store it for each list.
    log_.clear();
    audio.SetInputDevice(null);
    audio.SetOutputDevice(null);
    audio.SetRingDevice(null);
    EXPECT_EQ(engine.GetCurrentInputDevice(), indexOf(null, 2));
    EXPECT_EQ(engine.GetCurrentOutputDevice(), indexOf(null, 2));
    EXPECT_EQ(audio.InputDevice, null);
    EXPECT_EQ(audio.OutputDevice, null);
    EXPECT_EQ(audio.RingingDevice, null);
    EXPECT_TRUE(log_.isEmpty()) << log_.join('\n').toStdString();
}

}  // namespace
