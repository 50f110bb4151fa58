// The forwarding dialog's rules and the call information window, on a private Xvfb
// display. The engine is bound for the lines but never started.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "../../xvfb_environment.h"
#include "call_info_form.h"
#include "corvane_voip_library.h"
#include "cv_bitmap_button.h"
#include "forwarding_form.h"
#include "phone_lines.h"
#include "ringova_main_form.h"
#include "skinned_phone_variables.h"

namespace {

const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

class CallDialogsTest : public ::testing::Test {
  protected:
    QApplication& app = TestApp();
    QTemporaryDir home;
    TSkinnedPhoneVariables vars{home.path()};

    bool Until(const std::function<bool()>& done, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        return true;
    }
};

struct ForwardingCase {
    const char* name;
    int storedMode;
    const char* storedTarget;
    int clickMode;      // -1: none
    const char* typed;  // nullptr: leave the target alone
    bool okEnabled;
};

TEST_F(CallDialogsTest, ForwardingOkFollowsTheModeAndTheTarget) {
    const ForwardingCase cases[] = {
        {"instant forwarding without a target", 0, "", -1, nullptr, false},
        {"then instant auto answer", 0, "", TForwardingF::kInstantAnswer, nullptr, true},
        {"then back to forwarding", 2, "", TForwardingF::kForwardAfter, nullptr, false},
        {"typing a target", 0, "", -1, "201", true},
        {"a stored target", 1, "300", -1, nullptr, true},
        {"auto answer after, no target", 3, "", -1, nullptr, true},
    };
    for (const ForwardingCase& c : cases) {
        vars.ForwardMode = c.storedMode;
        vars.ForwardTarget = QString::fromLatin1(c.storedTarget);
        TForwardingF dialog(vars);
        dialog.Load();
        if (c.clickMode >= 0) QTest::mouseClick(dialog.ModeButton(c.clickMode), Qt::LeftButton);
        if (c.typed != nullptr) QTest::keyClicks(dialog.Target->lineEdit(), c.typed);
        EXPECT_EQ(dialog.OkB->isEnabled(), c.okEnabled) << c.name;
        const int mode = c.clickMode >= 0 ? c.clickMode : c.storedMode;
        EXPECT_EQ(dialog.ForwardSeconds->isEnabled(), mode == TForwardingF::kForwardAfter)
            << c.name;
        EXPECT_EQ(dialog.AnswerSeconds->isEnabled(), mode == TForwardingF::kAnswerAfter) << c.name;
    }
}

TEST_F(CallDialogsTest, ForwardingTargetComesFromTheBookOrAsTyped) {
    const auto entry = [](const char* first, const char* name, const char* phone) {
        TAddress address;
        address.FirstName = first;
        address.Name = name;
        address.Phone = phone;
        return address;
    };
    vars.AddressBook = {entry("Ann", "Smith", "201"), entry("Bob", "Jones", "305")};
    vars.ForwardMode = TForwardingF::kForwardAfter;
    vars.ForwardSeconds = 45;
    vars.ForwardTarget = "305";
    {
        TForwardingF dialog(vars);
        dialog.Load();
        // The stored number is an entry's: the entry is chosen, shown by its name.
        EXPECT_EQ(dialog.Target->currentText(), "Jones Bob");
        EXPECT_EQ(dialog.ForwardSeconds->value(), 45);
        dialog.Target->setCurrentIndex(0);
        QTest::mouseClick(dialog.ModeButton(TForwardingF::kInstantForward), Qt::LeftButton);
        dialog.Store();
        EXPECT_EQ(vars.ForwardTarget, "201");
        EXPECT_EQ(vars.ForwardMode, TForwardingF::kInstantForward);
    }
    vars.ForwardTarget = "sip:999@127.0.0.1";
    {
        TForwardingF dialog(vars);
        dialog.Load();
        // No entry has that number: it stays as typed text and stays the target.
        EXPECT_EQ(dialog.Target->currentIndex(), -1);
        EXPECT_EQ(dialog.Target->currentText(), "sip:999@127.0.0.1");
        dialog.AnswerSeconds->setValue(600);
        QTest::mouseClick(dialog.PlaySound, Qt::LeftButton);
        dialog.Store();
        EXPECT_EQ(vars.ForwardTarget, "sip:999@127.0.0.1");
        EXPECT_EQ(vars.AutoAnswerSeconds, 600);
        EXPECT_FALSE(vars.PlaySoundOnAutoAnswer);
    }
}

TEST_F(CallDialogsTest, EnterIsOkOnlyWhileOkIsEnabled) {
    vars.ForwardMode = TForwardingF::kInstantForward;
    vars.ForwardTarget.clear();
    TForwardingF dialog(vars);
    dialog.Load();
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), TSkinnedDialog::mrOk);
    QTest::keyClicks(dialog.Target->lineEdit(), "7");
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), TSkinnedDialog::mrOk);
}

TEST_F(CallDialogsTest, CallInformationFollowsTheLines) {
    TCorvaneVoipLibrary engine;
    QString error;
    ASSERT_TRUE(engine.Load({QStringLiteral(RINGOVA_ENGINE_PATH)}, error)) << error.toStdString();
    TRingovaMainF main(vars);
    main.ApplyMainWindowSkin();
    main.PlaceLinesFromSkin();
    main.move(300, 400);
    main.show();
    TPhoneLines lines(engine, vars);
    TRingovaCallInfoF info(vars, lines, main);
    info.Attach(main.LineButtons());
    TAccount account("office", &vars.Texts(), &vars.LogSystem, TAccount::kSip);

    TPhoneLine& first = lines.Line(0);
    first.CallId = 7;
    first.RemoteNumber = "201";
    first.Account = &account;
    first.Codec = 1;
    first.StatusText = "Line 1 : answered";
    first.SetState(lsTalking);
    first.StartTime = QDateTime::currentDateTime().addSecs(-75);
    first.RingDuration = 5000;
    ASSERT_TRUE(Until([&] { return info.isVisible(); }, 2000));
    info.RefreshCallInfo();
    EXPECT_EQ(info.ShownLine(), &first);
    EXPECT_EQ(info.LabelText("SkinInfoTextL"), "Line 1 is speaking to :");
    EXPECT_EQ(info.LabelText("SkinCallerL"), "  201");
    EXPECT_EQ(info.LabelText("SkinCodecUsedL"), "Codec : GSM");
    EXPECT_EQ(info.LabelText("SkinTechL"), "Type : SIP");
    EXPECT_EQ(info.LabelText("SkinStateL"), "State : Up");
    EXPECT_EQ(info.LabelText("SkinAccountL"), "Account : office");
    EXPECT_EQ(info.LabelText("SkinDurationL"), "Call duration : 00:01:10");
    EXPECT_EQ(info.LabelText("SkinErrorInfoL"), "Line 1 : answered");
    // It sits centred on the main window's top edge, and follows it.
    const auto placed = [&] {
        return info.frameGeometry().bottom() + 1 == main.frameGeometry().top() &&
               std::abs(info.frameGeometry().center().x() - main.frameGeometry().center().x()) <= 1;
    };
    EXPECT_TRUE(Until(placed, 2000));
    main.move(350, 450);
    EXPECT_TRUE(Until(placed, 2000));

    // Hovering over an idle line while the current one is shown changes nothing; over a
    // busy line shows that one at once; leaving goes back to the current line.
    TPhoneLine& second = lines.Line(1);
    emit main.LineButtons()[2]->MouseEnter();
    EXPECT_FALSE(info.Closing());
    second.CallId = 8;
    second.RemoteNumber = "305";
    second.SetState(lsRinging);
    emit main.LineButtons()[1]->MouseEnter();
    EXPECT_EQ(info.ShownLine(), &second);
    EXPECT_EQ(info.LabelText("SkinStateL"), "State : Ringing");
    EXPECT_EQ(info.LabelText("SkinTechL"), "Type : -");
    // An idle line hovered while another than the current line is shown: closes soon.
    emit main.LineButtons()[3]->MouseEnter();
    EXPECT_TRUE(info.Closing());
    emit main.LineButtons()[1]->MouseLeave();
    EXPECT_EQ(info.ShownLine(), &first);
    EXPECT_FALSE(info.Closing());

    // The call ends: the window says so and closes by itself.
    first.SetState(lsIdle);
    info.RefreshCallInfo();
    EXPECT_EQ(info.LabelText("SkinStateL"), "State : Down");
    EXPECT_EQ(info.LabelText("SkinDurationL"), "Call duration : 00:00:00");
    EXPECT_TRUE(Until([&] { return !info.isVisible(); }, 5000));
    // Hiding the main window takes the call information with it.
    first.SetState(lsTalking);
    ASSERT_TRUE(Until([&] { return info.isVisible(); }, 2000));
    main.hide();
    EXPECT_TRUE(Until([&] { return !info.isVisible(); }, 2000));
}

}  // namespace
