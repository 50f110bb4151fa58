// The options dialog of the running client, engine and all, on a private Xvfb display:
// every page's values go through Apply into the engine and the configuration file, and
// come back from the file when the client starts again.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <pugixml.hpp>

#include "../update_server.h"
#include "../xvfb_environment.h"
#include "accounts_overview_frame.h"
#include "audio_devices_options_frame.h"
#include "audio_general_options_frame.h"
#include "client_fixture.h"
#include "codec_options_frame.h"
#include "cv_bitmap_button.h"
#include "forwarding_form.h"
#include "general_call_events_options_frame.h"
#include "general_options_frame.h"
#include "iax_account_options_frame.h"
#include "messagebox_form.h"
#include "port_options_frame.h"
#include "ringova_main_form.h"
#include "rtp_options_frame.h"
#include "sip_account_options_frame.h"
#include "sip_wire.h"
#include "skinned_phone_variables.h"
#include "stun_options_frame.h"
#include "treeview_options_form.h"

namespace {

using namespace std::chrono_literals;

const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

class OptionsDialogTest : public ClientFixture {
  protected:
    void SetUp() override {
        qputenv("XDG_CONFIG_HOME", xdg.path().toUtf8());
        StartSound();
    }
    ~OptionsDialogTest() override { qunsetenv("XDG_CONFIG_HOME"); }

    // Starts the client on the ports given and opens the dialog's pages (not modal).
    void Launch(uint16_t sipPort) {
        WriteConfiguration(QStringLiteral("<general><check_for_updates>0</check_for_updates>"
                                          "</general><sip_options><port>%1</port></sip_options>"
                                          "<iax_options><port>%2</port></iax_options>")
                               .arg(sipPort)
                               .arg(FreeUdpPort())
                               .toUtf8());
        ASSERT_TRUE(Start()) << fatal.join('\n').toStdString();
        Dialog().ShowMessage = [this](const QString& title, const QString& text, int) {
            messages << title + QStringLiteral(": ") + text;
            return messageAnswer;
        };
        Dialog().Prepare();
        Dialog().show();
    }

    TTreeViewOptionsF& Dialog() { return client->OptionsDialog(); }
    TSkinnedPhoneVariables& Vars() { return client->Vars(); }

    // Presses the dialog's Apply button.
    void Apply() {
        const auto buttons = Dialog().findChildren<TCvBitmapButton*>();
        for (TCvBitmapButton* button : buttons) {
            if (button->Caption() ==
                Vars().Skin().GetText(QStringLiteral("button_apply_caption"))) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        FAIL() << "no Apply button";
    }

    // The saved configuration's value at a path such as "general/always_on_top".
    std::string Saved(const char* path) {
        pugi::xml_document document;
        const QByteArray text = ReadFile(QStringLiteral("ringova2.conf"));
        if (!document.load_buffer(text.constData(), text.size())) return "<unreadable>";
        const pugi::xpath_node node =
            document.select_node((std::string("/options/") + path).c_str());
        return node ? node.node().child_value() : "<missing>";
    }

    // Clicks a check box on its box, where a click toggles it whatever the row's width.
    static void Toggle(QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }

    static void Retype(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    // The node of the tree or the row of a list whose first column reads the text.
    static QTreeWidgetItem* Row(QTreeWidget* tree, const QString& text) {
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Runs the action once the modal dialog or menu it opens is up; that is handed to
    // handle, which must close it.
    template <typename Window>
    static void WhenOpen(const std::function<void(Window*)>& handle) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, handle] {
            QWidget* open = QApplication::activePopupWidget() != nullptr
                                ? QApplication::activePopupWidget()
                                : QApplication::activeModalWidget();
            if (auto* window = qobject_cast<Window*>(open)) {
                poll->deleteLater();
                handle(window);
            }
        });
        poll->start(20);
    }

    QTemporaryDir xdg;
    QStringList messages;
    int messageAnswer = TSkinnedDialog::mrYes;
};

TEST_F(OptionsDialogTest, ChangingTheSipPortMovesTheEngineAndReappliesTheRest) {
    const uint16_t first = FreeUdpPort();
    Launch(first);
    ASSERT_TRUE(AnswersOptions(first, 2s));
    Dialog().CreateAccount(TAccount::kSip, QStringLiteral("office"));
    auto* office = static_cast<TSIPAccountOptionsFr*>(
        Dialog().PagesOf(Vars().AccountSystem->AccountByName("office"))->General);
    Retype(office->Domain, "127.0.0.1");
    Retype(office->UserName, "alice");
    Apply();
    TAccount* account = Vars().AccountSystem->AccountByName("office");
    const int userBefore = account->UserId;
    ASSERT_GE(userBefore, 0);

    Dialog().SetAdvanced(true);
    Dialog().SelectPage(Dialog().SipOptions);
    uint16_t second = FreeUdpPort();
    while (second == first) second = FreeUdpPort();
    Retype(Dialog().SipOptions->PortEdit(), QString::number(second));
    EXPECT_TRUE(Dialog().SipOptions->Changed);
    Apply();

    EXPECT_EQ(Vars().SipPort, second);
    EXPECT_TRUE(AnswersOptions(second, 2s)) << "nothing answers on the new port " << second;
    EXPECT_FALSE(AnswersOptions(first, 300ms)) << "the old port still answers";
    EXPECT_EQ(Saved("sip_options/port"), std::to_string(second));
    // The account got a user of the new call manager; its sounds are there again.
    EXPECT_GE(account->UserId, 0);
    EXPECT_NE(account->UserId, userBefore);
    EXPECT_EQ(Vars().AudioSystem->Sounds().size(), 19U);
    for (TOptionsBaseFrame* page : {static_cast<TOptionsBaseFrame*>(Dialog().RtpOptions),
                                    static_cast<TOptionsBaseFrame*>(Dialog().CodecOptions),
                                    static_cast<TOptionsBaseFrame*>(Dialog().StunOptions)})
        EXPECT_FALSE(page->Changed);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(OptionsDialogTest, EveryPageRoundTripsThroughApplyAndTheFile) {
    Launch(FreeUdpPort());
    TTreeViewOptionsF& dialog = Dialog();
    dialog.SetAdvanced(true);

    // General and call events.
    Toggle(dialog.General->StartMinimized);
    Toggle(dialog.General->AlwaysOnTop);
    Toggle(dialog.General->CheckForUpdates);
    Toggle(dialog.CallEvents->AutomaticPopup);
    Toggle(dialog.CallEvents->PopupMenu);
    EXPECT_FALSE(dialog.CallEvents->RecordCalls->isEnabled());
    // Audio: boost on, echo cancellation off, the devices the engine lists.
    Toggle(dialog.AudioGeneral->MicBoost);
    EXPECT_FALSE(dialog.AudioGeneral->RingTone->isEnabled());
    Toggle(dialog.AudioDevices->EchoCancellation);
    ASSERT_GT(dialog.AudioDevices->Output->count(), 0);
    ASSERT_GT(dialog.AudioDevices->Input->count(), 0);
    const QString output =
        dialog.AudioDevices->Output->itemText(dialog.AudioDevices->Output->count() - 1);
    dialog.AudioDevices->Ring->setCurrentIndex(dialog.AudioDevices->Ring->count() - 1);
    // Codecs: u-law joins the selected ones at the end.
    dialog.CodecOptions->Available->setCurrentRow(0);
    const int moved = dialog.CodecOptions->Available->item(0)->data(Qt::UserRole).toInt();
    QTest::mouseClick(dialog.CodecOptions->RightB, Qt::LeftButton);
    // RTP, STUN and IAX.
    Retype(dialog.RtpOptions->Port, "9100");
    Retype(dialog.RtpOptions->UserName, "ringo the user");
    Retype(dialog.RtpOptions->SessionName, "talk");
    Retype(dialog.StunOptions->Host, "127.0.0.1");
    Retype(dialog.StunOptions->Port, "3479");
    Retype(dialog.StunOptions->RefreshPeriod, "60");
    ASSERT_TRUE(dialog.StunOptions->Enable->isEnabled());
    Toggle(dialog.StunOptions->Enable);
    // Two accounts: a SIP one with its proxy box on but no proxy, an IAX one.
    dialog.CreateAccount(TAccount::kSip, "office");
    auto* sip = static_cast<TSIPAccountOptionsFr*>(
        dialog.PagesOf(Vars().AccountSystem->AccountByName("office"))->General);
    Retype(sip->Domain, "127.0.0.1");
    Retype(sip->UserName, "alice");
    Retype(sip->Password, "secret");
    Toggle(sip->UseOutboundProxy);
    Toggle(sip->CustomCodecs);
    sip->StunUsage->setCurrentIndex(TAccount::kNoStun);
    dialog.CreateAccount(TAccount::kIax, "pbx");
    auto* iax = static_cast<TIAXAccountOptionsFr*>(
        dialog.PagesOf(Vars().AccountSystem->AccountByName("pbx"))->General);
    Retype(iax->Host, "127.0.0.1");
    Retype(iax->UserName, "bob");
    Retype(iax->Number, "4711");
    Retype(iax->Context, "office");
    Apply();

    EXPECT_EQ(Saved("general/start_minimized"), "1");
    EXPECT_EQ(Saved("general/always_on_top"), "0");
    EXPECT_EQ(Saved("general/check_for_updates"), "1");
    EXPECT_EQ(Saved("general/start_with_windows"), "1");
    EXPECT_TRUE(QFile::exists(xdg.filePath("autostart/ringova.desktop")));
    EXPECT_EQ(Saved("general/automatic_popup_on_incoming_call"), "0");
    EXPECT_EQ(Saved("general/popup_menu_on_incoming_call"), "0");
    EXPECT_EQ(Saved("audio/mic_boost"), "1");
    EXPECT_EQ(Saved("audio/use_echo_cancellation"), "0");
    EXPECT_EQ(Saved("audio/ringing_device"), output.toStdString());
    EXPECT_EQ(Saved("codecs/codec[4]/codec_id"), std::to_string(moved));
    EXPECT_EQ(Saved("codecs/codec[4]/priority"), "4");
    EXPECT_EQ(Saved("codecs/codec[4]/selected"), "1");
    EXPECT_EQ(Saved("rtp_options/port"), "9100");
    EXPECT_EQ(Saved("rtp_options/username"), "ringotheuser");
    EXPECT_EQ(Saved("rtp_options/session_name"), "talk");
    EXPECT_EQ(Saved("stun_options/enable_stun"), "1");
    EXPECT_EQ(Saved("stun_options/stun_host"), "127.0.0.1");
    EXPECT_EQ(Saved("stun_options/stun_port"), "3479");
    EXPECT_EQ(Saved("stun_options/stun_refresh_period"), "60");
    EXPECT_EQ(Saved("accounts/account[name='office']/host"), "127.0.0.1");
    EXPECT_EQ(Saved("accounts/account[name='office']/use_outbound_proxy"), "1");
    EXPECT_EQ(Saved("accounts/account[name='office']/custom_codecs"), "1");
    EXPECT_EQ(Saved("accounts/account[name='office']/use_stun"), "0");
    EXPECT_NE(Saved("accounts/account[name='office']/password"), "secret");
    EXPECT_EQ(Saved("accounts/account[name='pbx']/tech"), "1");
    EXPECT_EQ(Saved("accounts/account[name='pbx']/number"), "4711");
    EXPECT_EQ(Saved("accounts/account[name='pbx']/context"), "office");
    // The account's own codec list now has its page in the tree.
    EXPECT_TRUE(dialog.TreeOutline().contains(
        "    " + Vars().Skin().GetText("treeview_options_category_default_audio_codecs")))
        << dialog.TreeOutline().join('\n').toStdString();
    EXPECT_GE(Vars().AccountSystem->AccountByName("office")->UserId, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // The account's own pages: its codec list, and its own STUN server once chosen; a new
    // IAX port too.
    TAccount* office = Vars().AccountSystem->AccountByName("office");
    TCodecOptionsFr* ownCodecs = dialog.PagesOf(office)->Codecs;
    ASSERT_NE(ownCodecs, nullptr);
    ownCodecs->Selected->setCurrentRow(0);
    const int dropped = ownCodecs->Selected->item(0)->data(Qt::UserRole).toInt();
    QTest::mouseClick(ownCodecs->LeftB, Qt::LeftButton);
    sip->StunUsage->setCurrentIndex(TAccount::kOwnStun);
    const uint16_t iaxPort = FreeUdpPort();
    Retype(dialog.IaxOptions->PortEdit(), QString::number(iaxPort));
    Apply();
    TSTUNOptionsFr* ownStun = dialog.PagesOf(office)->Stun;
    ASSERT_NE(ownStun, nullptr);
    EXPECT_EQ(ownStun->Enable, nullptr);
    Retype(ownStun->Host, "127.0.0.1");
    Retype(ownStun->Port, "3480");
    Apply();
    EXPECT_EQ(Saved("iax_options/port"), std::to_string(iaxPort));
    EXPECT_EQ(Saved("accounts/account[name='office']/use_stun"), "2");
    EXPECT_EQ(Saved("accounts/account[name='office']/stun_host"), "127.0.0.1");
    EXPECT_EQ(Saved("accounts/account[name='office']/stun_port"), "3480");
    EXPECT_EQ(Saved(("accounts/account[name='office']/codecs/codec[codec_id='" +
                     std::to_string(dropped) + "']/selected")
                        .c_str()),
              "0");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // A new start reads it all back into the pages.
    client.reset();
    ASSERT_TRUE(Start()) << fatal.join('\n').toStdString();
    TTreeViewOptionsF& again = Dialog();
    again.Prepare();
    EXPECT_TRUE(again.General->StartMinimized->isChecked());
    EXPECT_FALSE(again.General->AlwaysOnTop->isChecked());
    EXPECT_TRUE(again.General->CheckForUpdates->isChecked());
    EXPECT_FALSE(again.CallEvents->PopupMenu->isChecked());
    EXPECT_TRUE(again.AudioGeneral->MicBoost->isChecked());
    EXPECT_FALSE(again.AudioDevices->EchoCancellation->isChecked());
    EXPECT_EQ(again.AudioDevices->Ring->currentText(), output);
    EXPECT_EQ(TCodecOptionsFr::Ids(*again.CodecOptions->Selected).back(), moved);
    EXPECT_EQ(again.RtpOptions->Port->text(), "9100");
    EXPECT_EQ(again.RtpOptions->UserName->text(), "ringotheuser");
    EXPECT_EQ(again.StunOptions->Host->text(), "127.0.0.1");
    EXPECT_TRUE(again.StunOptions->Enable->isChecked());
    auto* sipAgain = static_cast<TSIPAccountOptionsFr*>(
        again.PagesOf(Vars().AccountSystem->AccountByName("office"))->General);
    EXPECT_EQ(sipAgain->Password->text(), "secret");
    EXPECT_EQ(sipAgain->UserName->text(), "alice");
    EXPECT_TRUE(sipAgain->CustomCodecs->isChecked());
    EXPECT_EQ(sipAgain->StunUsage->currentIndex(), TAccount::kOwnStun);
    const TTreeViewOptionsF::TAccountPages* officeAgain =
        again.PagesOf(Vars().AccountSystem->AccountByName("office"));
    EXPECT_EQ(officeAgain->Stun->Host->text(), "127.0.0.1");
    EXPECT_FALSE(TCodecOptionsFr::Ids(*officeAgain->Codecs->Selected).contains(dropped));
    EXPECT_EQ(Vars().IaxPort, iaxPort);
    EXPECT_EQ(again.SipAccounts->List->topLevelItemCount(), 1);
    EXPECT_EQ(again.IaxAccounts->List->topLevelItemCount(), 1);
}

TEST_F(OptionsDialogTest, TreeAdvancedModeAndAccountRules) {
    Launch(FreeUdpPort());
    TTreeViewOptionsF& dialog = Dialog();
    const QString protocols = Vars().Skin().GetText("treeview_options_category_protocol");
    EXPECT_FALSE(dialog.TreeOutline().contains(protocols));
    dialog.SelectPage(dialog.RtpOptions);
    EXPECT_NE(dialog.CurrentPage(), dialog.RtpOptions) << "a page outside the tree was shown";
    dialog.SelectPage(dialog.StunOptions);
    dialog.SetAdvanced(true);
    EXPECT_TRUE(dialog.TreeOutline().contains(protocols));
    dialog.SelectPage(dialog.RtpOptions);
    EXPECT_EQ(dialog.CurrentPage(), dialog.RtpOptions);
    EXPECT_TRUE(dialog.RtpOptions->Email->isVisibleTo(dialog.RtpOptions));
    EXPECT_EQ(dialog.Help()->text(), Vars().Skin().GetText("rtp_options_help"));
    EXPECT_FALSE(dialog.Help()->text().isEmpty());
    dialog.SetAdvanced(false);
    EXPECT_FALSE(dialog.RtpOptions->Email->isVisibleTo(dialog.RtpOptions));

    // The last selected codec stays: a notice, and nothing moves.
    dialog.SelectPage(dialog.CodecOptions);
    QListWidget* selected = dialog.CodecOptions->Selected;
    while (selected->count() > 1) QTest::mouseClick(dialog.CodecOptions->LeftB, Qt::LeftButton);
    EXPECT_TRUE(messages.isEmpty());
    QTest::mouseClick(dialog.CodecOptions->LeftB, Qt::LeftButton);
    EXPECT_EQ(selected->count(), 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith("There should be at least one codec selected."));
    messages.clear();

    // Account names are unique without regard to case.
    dialog.CreateAccount(TAccount::kSip, "Office");
    dialog.CreateAccount(TAccount::kIax, "office");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith(Vars().Skin().GetText("account_options_account_exists")));
    EXPECT_EQ(Vars().AccountSystem->Accounts().size(), 1U);
    dialog.CreateAccount(TAccount::kSip, "home");
    // An account a call uses stays.
    dialog.AccountInUse = [](const TAccount* account) { return account->Name == "home"; };
    dialog.DeleteAccount(Vars().AccountSystem->AccountByName("home"));
    ASSERT_NE(Vars().AccountSystem->AccountByName("home"), nullptr);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].contains("is in a call"));
    dialog.AccountInUse = [](const TAccount*) { return false; };
    // Deleting the shown account shows the page above it.
    dialog.SelectPage(dialog.PagesOf(Vars().AccountSystem->AccountByName("home"))->General);
    TOptionsBaseFrame* office =
        dialog.PagesOf(Vars().AccountSystem->AccountByName("Office"))->General;
    dialog.Tree()->setFocus();
    QTest::keyClick(dialog.Tree(), Qt::Key_Delete);
    EXPECT_EQ(Vars().AccountSystem->AccountByName("home"), nullptr);
    EXPECT_EQ(dialog.CurrentPage(), office);
    EXPECT_EQ(dialog.SipAccounts->List->topLevelItemCount(), 1);

    // A port that is no number keeps the old value.
    dialog.SetAdvanced(true);
    const uint16_t before = Vars().IaxPort;
    dialog.IaxOptions->PortEdit()->clear();
    Apply();
    EXPECT_EQ(Vars().IaxPort, before);
}

TEST_F(OptionsDialogTest, OverviewsOpenAccountsOnDoubleClickAndDeleteThemAfterAsking) {
    Launch(FreeUdpPort());
    TTreeViewOptionsF& dialog = Dialog();
    dialog.CreateAccount(TAccount::kSip, "office");
    dialog.CreateAccount(TAccount::kSip, "home");
    dialog.CreateAccount(TAccount::kIax, "pbx");
    Apply();
    TAccountSystem& accounts = *Vars().AccountSystem;

    // A double click on a row shows that account's page, in either overview.
    for (const auto& [overview, name] :
         {std::pair{dialog.SipAccounts, "home"}, std::pair{dialog.IaxAccounts, "pbx"}}) {
        dialog.SelectPage(overview);
        QTreeWidgetItem* row = Row(overview->List, name);
        ASSERT_NE(row, nullptr) << name;
        const QPoint at = overview->List->visualItemRect(row).center();
        // Qt sees a double click only after a first click at the same place.
        QTest::mouseClick(overview->List->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(overview->List->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(dialog.CurrentPage(), dialog.PagesOf(accounts.AccountByName(name))->General)
            << name;
        EXPECT_EQ(dialog.Tree()->currentItem()->text(0), name);
    }

    // Delete on an overview row asks; No keeps the account, Yes removes it and its row,
    // and the overview stays in view.
    QTreeWidget* list = dialog.SipAccounts->List;
    dialog.SelectPage(dialog.SipAccounts);
    list->setCurrentItem(Row(list, "home"));
    list->setFocus();
    messageAnswer = TSkinnedDialog::mrNo;
    QTest::keyClick(list, Qt::Key_Delete);
    const QString question =
        TTextSource::Subst(1, "home", Vars().Skin().GetText("account_options_account_delete"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith(question)) << messages[0].toStdString();
    EXPECT_NE(accounts.AccountByName("home"), nullptr);
    messageAnswer = TSkinnedDialog::mrYes;
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(accounts.AccountByName("home"), nullptr);
    EXPECT_EQ(Row(list, "home"), nullptr);
    EXPECT_NE(Row(list, "office"), nullptr);
    EXPECT_EQ(Row(dialog.Tree(), "home"), nullptr);
    EXPECT_EQ(dialog.CurrentPage(), dialog.SipAccounts);

    // Delete on a node that is no account does nothing.
    messages.clear();
    dialog.Tree()->setCurrentItem(
        Row(dialog.Tree(), Vars().Skin().GetText("treeview_options_category_general")));
    QTest::keyClick(dialog.Tree(), Qt::Key_Delete);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(accounts.Accounts().size(), 2U);

    // The pop-up menu of an account node deletes it too; the page shown stays.
    QTreeWidgetItem* pbx = Row(dialog.Tree(), "pbx");
    ASSERT_NE(pbx, nullptr);
    WhenOpen<QMenu>([](QMenu* menu) {
        ASSERT_EQ(menu->actions().size(), 1);
        menu->actions().first()->trigger();
        menu->close();
    });
    emit dialog.Tree()->customContextMenuRequested(dialog.Tree()->visualItemRect(pbx).center());
    EXPECT_EQ(accounts.AccountByName("pbx"), nullptr);
    EXPECT_EQ(dialog.IaxAccounts->List->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.CurrentPage(), dialog.General);
    // A right click beside every node opens no menu.
    emit dialog.Tree()->customContextMenuRequested(QPoint(-5, -5));
    EXPECT_EQ(accounts.Accounts().size(), 1U);
}

TEST_F(OptionsDialogTest, BrowseChoosesTheRingToneFileAndTheRecordingFolder) {
    // Qt's own dialog, the same whatever desktop the test runs on.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    Launch(FreeUdpPort());
    TTreeViewOptionsF& dialog = Dialog();
    const QDir files(home.path());
    ASSERT_TRUE(files.mkpath("tones") && files.mkpath("calls/new"));
    for (const char* name : {"tones/old.wav", "tones/bell.wav"}) {
        QFile tone(files.filePath(name));
        ASSERT_TRUE(tone.open(QIODevice::WriteOnly));
    }
    const struct {
        QLineEdit* field;
        TCvBitmapButton* browse;
        TOptionsBaseFrame* page;
        QString start;   // the field's text when Browse is pressed
        QString chosen;  // what the user types into the dialog
        QStringList filters;
        QFileDialog::FileMode mode;
    } cases[] = {
        {dialog.AudioGeneral->RingTone,
         dialog.AudioGeneral->Browse,
         dialog.AudioGeneral,
         files.filePath("tones/old.wav"),
         files.filePath("tones/bell.wav"),
         {"Wave files (*.wav)", "All files (*.*)"},
         QFileDialog::ExistingFile},
        {dialog.CallEvents->RecordPath,
         dialog.CallEvents->Browse,
         dialog.CallEvents,
         files.filePath("calls"),
         files.filePath("calls/new"),
         {},
         QFileDialog::Directory},
    };
    for (const auto& c : cases) {
        // Not offered in this edition, so shown disabled with the hint that says so.
        EXPECT_FALSE(c.browse->isEnabled());
        EXPECT_EQ(c.browse->toolTip(), Vars().Skin().GetText("main_hint_advertise_orbe"));
        c.browse->setEnabled(true);
        dialog.SelectPage(c.page);
        c.field->setText(c.start);
        for (const bool accept : {false, true}) {
            QStringList filters;
            QString directory;
            QFileDialog::FileMode mode{};
            WhenOpen<QFileDialog>([&](QFileDialog* chooser) {
                filters = chooser->nameFilters();
                directory = chooser->directory().absolutePath();
                mode = chooser->fileMode();
                if (!accept) {
                    QTest::keyClick(chooser, Qt::Key_Escape);
                    return;
                }
                auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                name->setText(c.chosen);
                QTest::keyClick(name, Qt::Key_Return);
            });
            QTest::mouseClick(c.browse, Qt::LeftButton);
            if (!c.filters.isEmpty()) {
                EXPECT_EQ(filters, c.filters);
            }
            EXPECT_EQ(mode, c.mode);
            // The chooser opens where the field points.
            EXPECT_EQ(directory, c.mode == QFileDialog::Directory
                                     ? c.start
                                     : QFileInfo(c.start).absolutePath());
            // Cancel keeps the field; a choice replaces it.
            EXPECT_EQ(c.field->text(), accept ? c.chosen : c.start) << accept;
        }
        EXPECT_TRUE(c.page->Changed);
    }
    Apply();
    EXPECT_EQ(Saved("audio/ringtone_path"), files.filePath("tones/bell.wav").toStdString());
    EXPECT_EQ(Saved("general/record_path"), files.filePath("calls/new").toStdString());
}

TEST_F(OptionsDialogTest, TheTrayEntrySwitchesAutoAnswerOnThroughTheDialogAndOffAgain) {
    Launch(FreeUdpPort());
    QAction* entry = nullptr;
    for (QAction* action : client->MainWindow().TrayMenu()->actions()) {
        if (action->text() == Vars().Skin().GetText("forwarding_caption")) entry = action;
    }
    ASSERT_NE(entry, nullptr);
    // The dialog comes up modally; the user picks auto answer at once and presses Enter.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TForwardingF*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(
            dialog->ModeButton(TForwardingF::kInstantAnswer), Qt::LeftButton, {},
            QPoint(6, dialog->ModeButton(TForwardingF::kInstantAnswer)->height() / 2));
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    entry->trigger();
    EXPECT_TRUE(Vars().AutoAnswerEnabled);
    EXPECT_FALSE(Vars().ForwardingEnabled);
    EXPECT_EQ(Vars().ForwardMode, TForwardingF::kInstantAnswer);
    EXPECT_TRUE(entry->isChecked());
    entry->trigger();
    EXPECT_FALSE(Vars().AutoAnswerEnabled);
    EXPECT_FALSE(entry->isChecked());
}

TEST_F(OptionsDialogTest, ANewerVersionFoundAtStartIsOfferedOnce) {
    UpdateServer server(QByteArray("2.50,1,http://127.0.0.1:9/ringova.tar.gz\r\n"));
    WriteConfiguration(QStringLiteral("<general><update_address>%1</update_address></general>"
                                      "<sip_options><port>%2</port></sip_options>")
                           .arg(server.Address())
                           .arg(FreeUdpPort())
                           .toUtf8());
    // The user answers No to the offer.
    QStringList offers;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<TMessageBoxF*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        for (const QLabel* label : box->findChildren<QLabel*>()) offers << label->text();
        box->done(TSkinnedDialog::mrNo);
    });
    answer.start(20);
    ASSERT_TRUE(Start()) << fatal.join('\n').toStdString();
    ASSERT_TRUE(WaitFor([&] { return !offers.isEmpty(); }, 10s));
    EXPECT_TRUE(offers.contains(Vars().Skin().GetText("main_new_version")));
    EXPECT_TRUE(server.Request().contains("GET /counter/?version=2.00&dllversion=" +
                                          QByteArray(client->Library().GetLibraryVersion())))
        << server.Request().toStdString();
    EXPECT_FALSE(Vars().NewVersionAvailable);
    EXPECT_EQ(Vars().NewVersionUrl, "http://127.0.0.1:9/ringova.tar.gz");
    offers.clear();
    WaitFor([] { return false; }, 300ms);
    EXPECT_TRUE(offers.isEmpty()) << "offered twice";
}

}  // namespace
