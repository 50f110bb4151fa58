// The whole client on 127.0.0.1 with kamailio as its registrar.
#include "client_application.h"

#include <QComboBox>
#include <QTest>

#include "cause_text.h"
#include "client_fixture.h"
#include "cv_bitmap_button.h"
#include "power_events.h"
#include "ringova_main_form.h"
#include "sip_peers.h"
#include "skinned_phone_variables.h"

namespace {

using namespace std::chrono_literals;

QByteArray Account(std::uint16_t registrarPort, const char* password, bool onStartup = true) {
    return "<account><tech>0</tech><name>office</name><host>127.0.0.1:" +
           QByteArray::number(registrarPort) + "</host><username>alice</username><password>" +
           password +
           "</password><context>ringova.test</context><callerid>Alice</callerid>"
           "<register_on_startup>" +
           (onStartup ? "1" : "0") + "</register_on_startup><use_stun>0</use_stun></account>";
}

class Client : public ClientFixture {
  protected:
    void SetUp() override { StartSound(); }

    void StartWithAccount(std::uint16_t registrarPort, const char* password) {
        WriteConfiguration("<sip_options><port>" + QByteArray::number(FreeUdpPort()) +
                           "</port></sip_options><accounts>" + Account(registrarPort, password) +
                           "</accounts>");
        ASSERT_TRUE(Start()) << fatal.join('|').toStdString() << errors.join('|').toStdString();
    }
    TAccountSystem& Accounts() const { return *client->Vars().AccountSystem; }
    TAccount& Office() const { return *Accounts().AccountByName("office"); }
    QString Text(const char* key) const { return client->Vars().Texts().GetText(key); }
    QComboBox* AccountList() const {
        return client->Vars().Skin().FindSkinControl<QComboBox>("SkinAccountC");
    }
    TCvBitmapButton* RegisterButton() const {
        return client->Vars().Skin().FindSkinControl<TCvBitmapButton>("SkinRegisterB");
    }
    bool LogHas(const QString& line, std::chrono::milliseconds timeout) {
        return WaitFor([&] { return Log().contains(line); }, timeout);
    }
};

TEST_F(Client, AnEmptyDataDirectoryGivesTheDefaultsAndNoFileUntilExit) {
    ASSERT_TRUE(Start()) << fatal.join('|').toStdString();
    EXPECT_TRUE(client->Vars().ConfigurationMissing);
    EXPECT_EQ(client->Vars().SipPort, 5060);
    EXPECT_TRUE(Accounts().Accounts().empty());
    EXPECT_FALSE(RegisterButton()->isEnabled());
    EXPECT_EQ(AccountList()->count(), 0);
    const auto* voicemail =
        client->Vars().Skin().FindSkinControl<TCvBitmapButton>("SkinVoicemailB");
    EXPECT_FALSE(voicemail->isEnabled());
    EXPECT_TRUE(voicemail->toolTip().endsWith(" : " + Text("main_hint_advertise_orbe")));
    EXPECT_EQ(client->Vars().RtpMediaAddress, 0x7F000001U)
        << "media follows the SIP side pinned to loopback";
    WaitFor([] { return false; }, 300ms);
    EXPECT_FALSE(QFile::exists(home.filePath("ringova2.conf")));

    client->Exit();
    const QByteArray saved = ReadFile("ringova2.conf");
    EXPECT_TRUE(saved.contains("<session_name>Ringova session</session_name>"));
    EXPECT_TRUE(saved.contains("<port>5060</port>"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

TEST_F(Client, AnAccountRegistersOnStartUpAndTheButtonUnregistersIt) {
    KamailioPeer registrar("ClientRegisters");
    StartWithAccount(registrar.port(), "alice-secret");
    EXPECT_TRUE(
        Log().contains(TTextSource::Subst(1, "alice@127.0.0.1:" + QString::number(registrar.port()),
                                          Text("main_registering_account"))));
    ASSERT_TRUE(WaitFor([&] { return Office().Registered; }, 10s)) << Log().toStdString();
    EXPECT_TRUE(Log().contains(
        TTextSource::Subst(1, "alice@ringova.test", Text("main_registration_success"))))
        << Log().toStdString();
    EXPECT_EQ(AccountList()->currentText(), "office (Registered) (SIP)");
    EXPECT_TRUE(RegisterButton()->isEnabled());
    EXPECT_EQ(RegisterButton()->Caption(), "Unregister");
    // scripts/screenshots keeps this picture for the documentation.
    if (const QString shots = qEnvironmentVariable("RINGOVA_SCREENSHOT_DIR"); !shots.isEmpty()) {
        EXPECT_TRUE(client->MainWindow().grab().save(shots + "/main_window_registered.png"));
    }

    QTest::mouseClick(RegisterButton(), Qt::LeftButton);
    EXPECT_FALSE(Office().Registered);
    EXPECT_TRUE(
        LogHas(TTextSource::Subst(1, Office().Address(), Text("main_unregistration_success")), 10s))
        << Log().toStdString();
    EXPECT_EQ(AccountList()->currentText(), "office (SIP)");
    EXPECT_EQ(RegisterButton()->Caption(), "Register");
}

TEST_F(Client, AWrongPasswordIsRefusedWithCause57) {
    KamailioPeer registrar("ClientWrongPassword");
    StartWithAccount(registrar.port(), "not-the-secret");
    const QString refused = TTextSource::Subst(
        2, TCauseText::Of(57, client->Vars().Texts()),
        TTextSource::Subst(1, Office().Address(), Text("main_registration_failed")));
    EXPECT_TRUE(LogHas(refused, 10s)) << Log().toStdString();
    EXPECT_FALSE(Office().Registered);
    EXPECT_EQ(AccountList()->currentText(), "office (SIP)");
}

TEST_F(Client, ARegistrarThatNeverAnswersGivesTheTimeoutText) {
    SilentPeer registrar;
    StartWithAccount(registrar.port(), "alice-secret");
    // The transaction gives up after 64 * T1 = 32 s.
    const QString timeout =
        TTextSource::Subst(1, Office().Address(), Text("main_registration_timeout"));
    EXPECT_TRUE(LogHas(timeout, 45s)) << Log().toStdString();
    EXPECT_FALSE(Office().Registered);
}

TEST_F(Client, AWakeUpRegistersTheRegisteredAccountsAgain) {
    KamailioPeer registrar("ClientResume");
    StartWithAccount(registrar.port(), "alice-secret");
    ASSERT_TRUE(WaitFor([&] { return Office().Registered; }, 10s)) << Log().toStdString();
    const auto registers = [&] {
        return QString::fromStdString(registrar.Log()).count("REGISTER alice");
    };
    const int before = registers();

    TPowerEvents power;
    client->WatchPower(power);
    emit power.Resumed();
    emit power.Resumed();  // joins the first
    EXPECT_TRUE(WaitFor([&] { return registers() > before; }, 10s));
    EXPECT_TRUE(WaitFor([&] { return Office().Registered; }, 10s));
    WaitFor([] { return false; }, 500ms);
    EXPECT_EQ(Log().count("Registering user"), 2) << Log().toStdString();
}

}  // namespace
