// Calls placed and taken through the real main window: the test clicks and types as a
// user would, the client runs with the real engine, whose sound device is a JACK dummy
// server at 8 kHz (a tone source feeds its capture, a probe listens to its playback), and
// baresip on 127.0.0.1 is the other party.

#include <QClipboard>
#include <QMenu>
#include <QRadioButton>

#include "call_window_fixture.h"
#include "forwarding_form.h"
#include "pulse_mixer.h"
#include "transfer_form.h"

namespace {

// Typed number, dial button, the peer answers: talking with audio both ways and a running
// call time, the number copied by a double click on the line; the microphone mute
// silences what the peer gets; hang-up ends it there.
TEST_F(CallWindowTest, DialTalkMuteAndHangUpFromTheWindow) {
    BaresipPeer peer("window-dial", kPeerTone, "bob");
    RingovaTest::JackToneSource microphone(sound_.Name(), kClientTone, 0.3);
    RingovaTest::JackToneProbe speaker(sound_.Name(), 3s);
    StartClient(peer.port());
    Type(QStringLiteral("bob"));
    Click("SkinDialB");
    TPhoneLine& line = lines().Line(0);
    ASSERT_TRUE(Until([&] { return line.State() == lsTalking; }, 10s)) << "see " << peer.logPath();
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_EQ(line.RemoteNumber, "bob");
    QApplication::clipboard()->clear();
    QTest::mouseDClick(client_->MainWindow().LineButtons()[0], Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "bob") << "a double click copies the number";
    EXPECT_FALSE(Control<TCvBitmapButton>("SkinDialB")->isEnabled());
    EXPECT_TRUE(Control<TCvBitmapButton>("SkinHangupB")->isEnabled());
    ASSERT_TRUE(ConnectWithin([&] { return microphone.ConnectTo(kCapturePorts); }, 3s));
    ASSERT_TRUE(ConnectWithin([&] { return speaker.ConnectFrom(kPlaybackPorts); }, 3s));
    Run(2500ms);
    EXPECT_EQ(speaker.DominantFrequency(1s), kPeerTone);
    EXPECT_GT(speaker.ToneAmplitude(kPeerTone, 1s), 0.05);
    // The call time runs from the answer, refreshed twice a second.
    const QString time = Control<QLabel>("SkinCallTimeL")->text();
    const double talked =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - answered).count();
    ASSERT_EQ(time.size(), 5) << time.toStdString();
    EXPECT_NEAR(time.left(2).toInt() * 60 + time.mid(3).toInt(), talked, 1.0) << time.toStdString();
    Snapshot("main_window_talking.png");

    // The peer takes the transfer but cannot reach carol: the failure comes back from the
    // peer's report and the call goes on.
    QTimer::singleShot(200ms, [] {
        if (auto* dialog = qobject_cast<TTransferF*>(QApplication::activeModalWidget())) {
            QTest::keyClicks(dialog->NumberE(), QStringLiteral(" carol "));
            QTest::keyClick(dialog->NumberE(), Qt::Key_Return);
        }
    });
    Click("SkinTransferB");
    EXPECT_TRUE(Until([&] { return line.StatusText.startsWith("Transfer failed ("); }, 10s))
        << line.StatusText.toStdString();
    EXPECT_EQ(line.State(), lsTalking);
    EXPECT_FALSE(log_.filter("Line 1 : transfer failed").isEmpty());

    Click("SkinInputMuteB");
    const double unmuted =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - answered).count();
    EXPECT_TRUE(line.InputMuted);
    Run(2000ms);
    Click("SkinHangupB");
    EXPECT_EQ(line.State(), lsIdle);
    EXPECT_EQ(line.StatusText, client_->Vars().Texts().GetText("cause_code_200"));

    // The peer records from its answer on; whatever it got after the mute must be silent.
    const auto received = Recording(peer);
    const auto at = [&](double seconds) {
        return received.begin() + static_cast<long>(seconds * 8000);
    };
    ASSERT_GE(received.size(), static_cast<size_t>((unmuted - 0.5) * 8000))
        << "the call's audio did not reach the peer";
    const std::span<const float> beforeMute(at(unmuted - 1.5), at(unmuted - 0.5));
    EXPECT_EQ(RingovaTest::DominantFrequency(beforeMute, 8000), kClientTone);
    EXPECT_GT(RingovaTest::ToneAmplitude(beforeMute, 8000, kClientTone), 0.05);
    if (received.size() > static_cast<size_t>((unmuted + 0.7) * 8000)) {
        const std::span<const float> afterMute(at(unmuted + 0.5), received.end());
        EXPECT_LT(RingovaTest::ToneAmplitude(afterMute, 8000, kClientTone), 0.005)
            << "mute let the microphone through";
    }
    EXPECT_EQ(client_->Vars().MissedCalls, 0);
}

// The peer calls: the line rings and the ring sound plays; the dial button answers, audio
// flows both ways and the speaker button silences it here; the peer hangs up and the line
// is idle again.
TEST_F(CallWindowTest, IncomingCallRingsIsAnsweredAndEndedByThePeer) {
    BaresipPeer peer("window-incoming", kPeerTone, "bob");
    RingovaTest::JackToneSource microphone(sound_.Name(), kClientTone, 0.3);
    RingovaTest::JackToneProbe speaker(sound_.Name(), 3s);
    StartClient(peer.port());
    ASSERT_TRUE(peer.Dial("sip:alice@127.0.0.1:" + std::to_string(kClientSipPort)));
    TPhoneLine& line = lines().Line(0);
    ASSERT_TRUE(Until([&] { return line.State() == lsRinging; }, 10s)) << "see " << peer.logPath();
    EXPECT_TRUE(line.Incoming);
    ASSERT_TRUE(ConnectWithin([&] { return speaker.ConnectFrom(kPlaybackPorts); }, 3s));
    Run(1000ms);
    EXPECT_GT(speaker.ToneAmplitude(440, 1s), 0.05) << "the ring tone is not heard";
    EXPECT_GT(speaker.ToneAmplitude(480, 1s), 0.05) << "the ring tone is not heard";
    Snapshot("main_window_ringing.png");
    // The caller's address is cut to its label, whole in the label's hint.
    auto* caller = Control<QLabel>("SkinCallerIDL");
    EXPECT_EQ(
        caller->toolTip(),
        TTextSource::Subst(1, line.RemoteNumber, client_->Vars().Texts().GetText("main_caller")));
    EXPECT_LE(caller->fontMetrics().horizontalAdvance(caller->text()), caller->width())
        << caller->text().toStdString();

    Click("SkinDialB");
    ASSERT_TRUE(Until([&] { return line.State() == lsTalking; }, 5s));
    ASSERT_TRUE(ConnectWithin([&] { return microphone.ConnectTo(kCapturePorts); }, 3s));
    ASSERT_TRUE(ConnectWithin([&] { return speaker.ConnectFrom(kPlaybackPorts); }, 3s));
    Run(2500ms);
    EXPECT_EQ(speaker.DominantFrequency(1s), kPeerTone);
    EXPECT_LT(speaker.ToneAmplitude(480, 1s), 0.01) << "the ring went on after the answer";
    // The speaker button silences the call here; the peer still gets the microphone.
    Click("SkinOutputMuteB");
    EXPECT_TRUE(line.OutputMuted);
    Run(1000ms);
    EXPECT_LT(speaker.ToneAmplitude(kPeerTone, 500ms), 0.005)
        << "the speaker mute let the call through";

    ASSERT_TRUE(peer.Hangup());
    ASSERT_TRUE(Until([&] { return line.State() == lsIdle; }, 5s));
    EXPECT_EQ(line.StatusText, client_->Vars().Texts().GetText("cause_code_16"));
    EXPECT_EQ(client_->Vars().MissedCalls, 0);
    const auto received = Recording(peer);
    ASSERT_GE(received.size(), 16000u);
    const std::span<const float> lastSecond(received.end() - 8000, received.end());
    EXPECT_EQ(RingovaTest::DominantFrequency(lastSecond, 8000), kClientTone);
}

// A call that ends while it still rings is a missed call: counted, and the history
// button's hint says so at once.
TEST_F(CallWindowTest, CallEndedWhileRingingCountsAsMissed) {
    BaresipPeer peer("window-missed", kPeerTone, "bob");
    StartClient(peer.port());
    ASSERT_TRUE(peer.Dial("sip:alice@127.0.0.1:" + std::to_string(kClientSipPort)));
    TPhoneLine& line = lines().Line(0);
    ASSERT_TRUE(Until([&] { return line.State() == lsRinging; }, 10s)) << "see " << peer.logPath();
    ASSERT_TRUE(peer.Hangup());
    ASSERT_TRUE(Until([&] { return line.State() == lsIdle; }, 5s));
    EXPECT_EQ(client_->Vars().MissedCalls, 1);
    const QString hint = Control<TCvBitmapButton>("SkinHistoryB")->toolTip();
    EXPECT_TRUE(hint.contains('1')) << hint.toStdString();
    EXPECT_EQ(hint, client_->Vars().HistoryHint());
}

// The volume sliders set the sound mixer's volumes, the stored ones at start and the
// chosen ones when moved; PulseAudio's mixer, reached through ALSA's default control,
// stands in for a sound card's.
TEST_F(CallWindowTest, VolumeSlidersSetTheMixerVolumes) {
    PulseMixer mixer("window-volume");
    const QByteArray jackOnly = qgetenv("ALSA_CONFIG_PATH");
    qputenv("ALSA_CONFIG_PATH", QByteArray::fromStdString(mixer.AlsaConfig()));
    StartClient(9);
    qputenv("ALSA_CONFIG_PATH", jackOnly);
    const TCorvaneVoipLibrary& engine = client_->Library();
    TAudioSystem& audio = *client_->Vars().AudioSystem;
    const struct {
        const char* slider;
        double TAudioSystem::*stored;
        decltype(&::GetAudioOutputLevel) engineVolume;
        std::function<double()> mixerVolume;
        int position;
    } cases[] = {
        {"SkinOutputVolumeTBPB", &TAudioSystem::OutputVolume, engine.GetAudioOutputLevel,
         [&] { return mixer.SinkVolume(); }, 20},
        {"SkinInputVolumeTBPB", &TAudioSystem::InputVolume, engine.GetAudioInputLevel,
         [&] { return mixer.SourceVolume(); }, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider);
        auto* slider = Control<TCorvaneTrackBarAndProgressBar>(c.slider);
        ASSERT_NE(slider, nullptr);
        const double stored = audio.*c.stored;
        EXPECT_EQ(slider->TrackBarPosition(), std::lround(stored * 100)) << "the stored volume";
        EXPECT_NEAR(c.engineVolume(), stored, 0.01) << "the stored volume is not the mixer's";
        EXPECT_NEAR(c.mixerVolume(), stored, 0.01) << "see " << mixer.logPath();

        const int x = slider->PositionToPixel(c.position);
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
        const int position = slider->TrackBarPosition();
        EXPECT_NEAR(position, c.position, 2);
        EXPECT_DOUBLE_EQ(audio.*c.stored, position / 100.0);
        EXPECT_NEAR(c.engineVolume(), position / 100.0, 0.01);
        EXPECT_NEAR(c.mixerVolume(), position / 100.0, 0.01);
    }
}

// Digits typed during a call leave as telephone events, whether the focus is in the dial
// box (which then keeps its text) or elsewhere in the window.
TEST_F(CallWindowTest, DtmfKeysDuringACallReachThePeerAsTelephoneEvents) {
    BaresipPeer peer("window-dtmf", kPeerTone, "bob");
    StartClient(peer.port());
    RingovaTest::TsharkCapture capture("udp", TestDirectory("window-dtmf") + "/dtmf.pcapng");
    Type(QStringLiteral("bob"));
    Click("SkinDialB");
    ASSERT_TRUE(Until([&] { return lines().Current().State() == lsTalking; }, 10s));
    Run(500ms);
    auto* box = Control<QComboBox>("SkinExtensionC");
    QTest::keyClick(box->lineEdit(), Qt::Key_1);
    Run(400ms);
    client_->MainWindow().setFocus();
    QTest::keyClick(&client_->MainWindow(), Qt::Key_NumberSign);
    Run(400ms);
    QTest::keyClick(&client_->MainWindow(), Qt::Key_7, Qt::KeypadModifier);
    Run(400ms);
    EXPECT_EQ(box->currentText(), "bob") << "a digit sent as DTMF went into the dial box";
    // Edit keys stay edit keys during a call.
    QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(box->lineEdit()->selectedText(), "bob");
    Run(400ms);
    Click("SkinHangupB");
    capture.Stop();

    EXPECT_EQ(DtmfEvents(capture), (std::vector<std::string>{"1\n", "11\n", "7\n"}));
    EXPECT_TRUE(capture.Dissect("-Y _ws.malformed").empty());
}

// A second call rings on line 2 while line 1 talks; selecting line 2 puts line 1 on hold
// (the peer gets the hold offer) and the dial button answers line 2, which the Hold button
// then holds and resumes.
TEST_F(CallWindowTest, SecondCallOnLineTwoAndSwitchingLinesHoldsTheFirst) {
    BaresipPeer first("window-first", kPeerTone, "bob");
    BaresipPeer second("window-second", 600, "carol");
    StartClient(first.port());
    RingovaTest::TsharkCapture capture("udp", TestDirectory("window-hold") + "/hold.pcapng");
    const std::string me = "sip:alice@127.0.0.1:" + std::to_string(kClientSipPort);
    ASSERT_TRUE(first.Dial(me));
    ASSERT_TRUE(Until([&] { return lines().Line(0).State() == lsRinging; }, 10s));
    Click("SkinDialB");
    ASSERT_TRUE(Until([&] { return lines().Line(0).State() == lsTalking; }, 5s));
    ASSERT_TRUE(second.Dial(me));
    ASSERT_TRUE(Until([&] { return lines().Line(1).State() == lsRinging; }, 10s));
    EXPECT_EQ(&lines().Current(), &lines().Line(0)) << "a ringing call does not take the line over";

    QTest::mouseClick(client_->MainWindow().LineButtons()[1], Qt::LeftButton);
    EXPECT_EQ(&lines().Current(), &lines().Line(1));
    EXPECT_TRUE(lines().Line(0).Held);
    Click("SkinDialB");
    ASSERT_TRUE(Until([&] { return lines().Line(1).State() == lsTalking; }, 5s));
    EXPECT_EQ(lines().Line(0).State(), lsTalking) << "the held call goes on";
    // The Hold button holds the current call and shows it pressed until it resumes it.
    Click("SkinHoldB");
    EXPECT_TRUE(lines().Line(1).Held);
    EXPECT_TRUE(Control<TCvBitmapButton>("SkinHoldB")->Pressed());
    Snapshot("main_window_on_hold.png");
    Click("SkinHoldB");
    EXPECT_FALSE(lines().Line(1).Held);
    EXPECT_FALSE(Control<TCvBitmapButton>("SkinHoldB")->Pressed());
    Run(500ms);
    Click("SkinHangupB");
    ASSERT_TRUE(first.Hangup());
    ASSERT_TRUE(Until([&] { return lines().Line(0).State() == lsIdle; }, 5s));
    capture.Stop();

    // The client's re-offers to the first peer: the hold offer among them.
    const auto offers = capture.Dissect(
        "-Y \"sip.Method == INVITE && udp.dstport == " + std::to_string(first.port()) +
        "\" -T fields -e sdp.connection_info.address -e sdp.media_attr");
    // On hold: no address to send to, or a direction that sends nothing back.
    const bool held = std::any_of(offers.begin(), offers.end(), [](const std::string& offer) {
        return offer.rfind("0.0.0.0\t", 0) == 0 || offer.find("sendonly") != std::string::npos ||
               offer.find("inactive") != std::string::npos;
    });
    EXPECT_TRUE(held) << "no hold offer reached the first peer";
}

// Seven callers at once (sipp): six lines ring and the seventh caller is refused busy at
// once; the six ringing calls, hung up one by one from the window, end unanswered.
TEST_F(CallWindowTest, SeventhSimultaneousCallIsRejected) {
    StartClient(9);
    SippPeer callers("window-seven", "uac-ring-or-busy.xml", kClientSipPort, "alice", 7,
                     {"-l", "7", "-r", "50"});
    const auto count = [](const std::string& text, const std::string& what) {
        int found = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++found;
        return found;
    };
    const auto ringing = [&] {
        int lines = 0;
        for (int i = 0; i < TPhoneLines::kCount; ++i)
            lines += this->lines().Line(i).State() == lsRinging;
        return lines;
    };
    ASSERT_TRUE(Until(
        [&] { return ringing() == 6 && count(callers.Messages(), "SIP/2.0 486 ") == 1; }, 10s))
        << ringing() << " lines ring; " << callers.Messages();
    Run(500ms);
    EXPECT_EQ(ringing(), 6);
    EXPECT_EQ(count(callers.Messages(), "SIP/2.0 180 "), 6);
    EXPECT_EQ(log_.filter("No free line found").size(), 1) << log_.join('\n').toStdString();

    for (int i = 0; i < TPhoneLines::kCount; ++i) {
        QTest::mouseClick(client_->MainWindow().LineButtons()[i], Qt::LeftButton);
        Click("SkinHangupB");
        EXPECT_EQ(lines().Line(i).State(), lsIdle) << "line " << i + 1;
    }
    EXPECT_EQ(callers.Wait(10s), 0) << callers.Messages();
}

// The codec lists reach the engine: the global one (u-law, then a-law) makes the offer
// unless the account has a list of its own (a-law only); telephone events follow either.
// The call runs with the first codec offered.
TEST_F(CallWindowTest, TheCodecListsMakeTheOffer) {
    BaresipPeer peer("window-codecs", kPeerTone, "bob");
    const struct {
        std::vector<int> accountCodecs;
        std::string offered;  // the payload types of the INVITE's audio line
        int codec;
    } cases[] = {{{}, "0 8 101", 0}, {{6}, "8 101", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered);
        ASSERT_TRUE(WritePeerAccountHome(home_.path(), peer.port(), c.accountCodecs));
        LaunchClient();
        RingovaTest::TsharkCapture capture("udp", TestDirectory("window-codecs") + "/offer.pcapng");
        Type(QStringLiteral("bob"));
        Click("SkinDialB");
        TPhoneLine& line = lines().Line(0);
        ASSERT_TRUE(Until([&] { return line.State() == lsTalking; }, 10s))
            << "see " << peer.logPath();
        EXPECT_TRUE(Until([&] { return line.Codec == c.codec; }, 2s)) << line.Codec;
        Click("SkinHangupB");
        capture.Stop();
        const auto offers = capture.Dissect("-Y \"sip.Method == INVITE\" -T fields -e sdp.media");
        ASSERT_FALSE(offers.empty());
        EXPECT_NE(offers.front().find("RTP/AVP " + c.offered + "\n"), std::string::npos)
            << offers.front();
        client_.reset();
    }
}

// Instant forwarding, chosen in the tray menu's dialog: an incoming call is answered and
// handed to the target at once, without ringing. The peer takes the transfer but cannot
// reach carol, which comes back as the transfer's failure while the call goes on.
TEST_F(CallWindowTest, InstantForwardingAnswersAndHandsTheCallOn) {
    BaresipPeer peer("window-forward", kPeerTone, "bob");
    StartClient(peer.port());
    QAction* forwarding = nullptr;
    for (QAction* action : client_->MainWindow().TrayMenu()->actions()) {
        if (action->text() == client_->Vars().Texts().GetText("forwarding_caption"))
            forwarding = action;
    }
    ASSERT_NE(forwarding, nullptr);
    QTimer::singleShot(200ms, [] {
        auto* dialog = qobject_cast<TForwardingF*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        QTest::mouseClick(dialog->ModeButton(TForwardingF::kInstantForward), Qt::LeftButton);
        QTest::keyClicks(dialog->Target->lineEdit(), QStringLiteral("carol"));
        QTest::mouseClick(dialog->OkB, Qt::LeftButton);
    });
    forwarding->trigger();
    ASSERT_TRUE(client_->Vars().ForwardingEnabled);
    EXPECT_TRUE(forwarding->isChecked());

    ASSERT_TRUE(peer.Dial("sip:alice@127.0.0.1:" + std::to_string(kClientSipPort)));
    TPhoneLine& line = lines().Line(0);
    ASSERT_TRUE(Until([&] { return line.Forwarded; }, 10s)) << "see " << peer.logPath();
    EXPECT_EQ(line.State(), lsTalking);
    EXPECT_TRUE(Until([&] { return line.StatusText.startsWith("Transfer failed ("); }, 10s))
        << line.StatusText.toStdString();
    EXPECT_EQ(line.State(), lsTalking);
    EXPECT_EQ(client_->Vars().MissedCalls, 0);
    Click("SkinHangupB");
    EXPECT_EQ(line.State(), lsIdle);
}

// The whole road through a registrar: the client's account registers at kamailio at
// start-up, the peer has registered there too, and the typed number reaches it through
// the registrar; the hang-up in the window reaches the peer as a BYE.
TEST_F(CallWindowTest, DialThroughTheRegistrarToARegisteredPeer) {
    KamailioPeer registrar("window-registrar");
    BaresipPeer peer("window-registrar", kPeerTone, "bob");
    ASSERT_TRUE(peer.Register(registrar.port(), "bob-secret", 5s)) << "see " << peer.logPath();
    ASSERT_TRUE(WriteRegistrarAccountHome(home_.path(), registrar.port(), "alice-secret"));
    LaunchClient();
    TAccount* account = client_->Vars().AccountSystem->DefaultAccount();
    ASSERT_NE(account, nullptr);
    ASSERT_TRUE(Until([&] { return account->Registered; }, 5s)) << log_.join('\n').toStdString();

    Type(QStringLiteral("bob"));
    Click("SkinDialB");
    TPhoneLine& line = lines().Line(0);
    ASSERT_TRUE(Until([&] { return line.State() == lsTalking; }, 10s)) << "see " << peer.logPath();
    Run(500ms);
    const size_t before = ReadFile(peer.logPath()).size();
    Click("SkinHangupB");
    EXPECT_EQ(line.State(), lsIdle);
    ASSERT_TRUE(Until(
        [&] { return ReadFile(peer.logPath()).find("BYE sip:", before) != std::string::npos; }, 5s))
        << "the peer saw no BYE; see " << peer.logPath();
}

}  // namespace
