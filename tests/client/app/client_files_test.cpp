// The client's own files through its windows, with the real engine on a JACK dummy sound
// card, baresip on 127.0.0.1 as the other party and the windows on a private Xvfb display:
// a call leaves its history entry and is dialled again from it, an address book entry
// dials through its own account, account files are imported and links dial.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <functional>
#include <iostream>

#include "../qt_test_app.h"
#include "account_system.h"
#include "address_book_edit_form.h"
#include "address_book_form.h"
#include "call_control.h"
#include "client_application.h"
#include "corvane_list_view.h"
#include "cv_bitmap_button.h"
#include "data_windows.h"
#include "history_form.h"
#include "jack_dummy_server.h"
#include "peer_account_home.h"
#include "phone_lines.h"
#include "quick_dial_form.h"
#include "ringova_main_form.h"
#include "skinned_phone_variables.h"
#include "support/baresip_peer.h"
#include "xvfb_display.h"

namespace {

using namespace std::chrono_literals;

class ClientFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        static XvfbDisplay* display = [] {
            auto* started = new XvfbDisplay;
            started->UseForQt();
            return started;
        }();
        ASSERT_NE(display, nullptr);
        TestApp();
        setenv("RINGOVA_SIP_ADDRESS", "127.0.0.1", 1);
        ASSERT_TRUE(sound_.Start("rcf" + std::to_string(getpid()), 8000, 128));
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << "client log:\n" << log_.join('\n').toStdString() << "\n";
        client_.reset();
        QDir::setCurrent(startDir_);
    }

    void Launch(int peerPort) {
        ASSERT_TRUE(WritePeerAccountHome(home_.path(), peerPort));
        // As the program does: bare file names (the engine's log) land in the data directory.
        QDir::setCurrent(home_.path());
        TClientApplication::Options options{
            home_.path(),
            {QStringLiteral(RINGOVA_ENGINE_PATH)},
            {},
            [this](const QString&, const QString& text) { errors_ << text; },
            [this](const QString&, const QString& text) { errors_ << text; }};
        options.AskYesNo = [this](const QString&, const QString& text) {
            questions_ << text;
            return answer_;
        };
        client_ = std::make_unique<TClientApplication>(options);
        ASSERT_TRUE(client_->StartClient()) << errors_.join('\n').toStdString();
        QObject::connect(&client_->Vars().LogSystem, &TLogSystem::LineLogged,
                         [this](const QString& line) { log_ << line; });
    }

    static bool Until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        return true;
    }
    TSkinnedPhoneVariables& vars() { return client_->Vars(); }
    TDataWindows& windows() { return client_->DataWindows(); }
    TPhoneLine& line() { return client_->Lines().Line(0); }
    void Click(TCvBitmapButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void ClickMain(const char* name) {
        Click(vars().Skin().FindSkinControl<TCvBitmapButton>(QString::fromLatin1(name)));
    }
    QString HistoryFile() const {
        QFile file(home_.filePath("history.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    const QString startDir_ = QDir::currentPath();
    RingovaTest::JackDummyServer sound_;
    QTemporaryDir home_;
    QStringList errors_, log_, questions_;
    bool answer_ = true;
    std::unique_ptr<TClientApplication> client_;
};

TEST_F(ClientFiles, ACallAppearsInTheHistoryAndIsDialledAgainFromIt) {
    BaresipPeer peer("files-history", 440, "bob");
    Launch(peer.port());
    client_->CallControl().DialWithAccount("bob", nullptr);
    ASSERT_TRUE(Until([&] { return line().State() == lsTalking; }, 10s)) << peer.logPath();
    QThread::msleep(1100);
    ClickMain("SkinHangupB");
    ASSERT_EQ(line().State(), lsIdle);

    // The entry is in the file and on top of the window.
    const QStringList fields = HistoryFile().split(';');
    ASSERT_EQ(fields.size(), 7) << HistoryFile().toStdString();
    EXPECT_EQ(fields[1], "Outgoing call");
    EXPECT_EQ(fields[3], "bob");
    EXPECT_EQ(fields[4], "1");
    EXPECT_TRUE(fields[5].startsWith("1899-12-30 00:00:0")) << fields[5].toStdString();
    EXPECT_EQ(fields[6], "\r\n");
    ClickMain("SkinHistoryB");
    THistoryF& history = windows().History();
    ASSERT_TRUE(Until([&] { return history.isVisible(); }, 2s));
    TCorvaneListView* list = history.List();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "Outgoing call");
    EXPECT_TRUE(list->topLevelItem(0)->text(3).startsWith("Line 1 - 00:00:0"));
    EXPECT_FALSE(history.DialButton()->isEnabled()) << "nothing selected yet";

    list->setCurrentItem(list->topLevelItem(0));
    Click(history.DialButton());
    ASSERT_TRUE(Until([&] { return line().State() == lsTalking; }, 10s)) << peer.logPath();
    EXPECT_EQ(line().RemoteNumber, "bob");
    EXPECT_TRUE(client_->MainWindow().isActiveWindow() || client_->MainWindow().isVisible());
    ClickMain("SkinHangupB");
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(HistoryFile().count("\r\n"), 2);

    // A new start reads the file back; Clear empties window and file.
    client_.reset();
    Launch(peer.port());
    THistoryF& again = windows().History();
    EXPECT_EQ(again.List()->topLevelItemCount(), 2);
    again.Clear();
    EXPECT_EQ(again.List()->topLevelItemCount(), 0);
    EXPECT_FALSE(QFile::exists(home_.filePath("history.txt")));
}

TEST_F(ClientFiles, AnAddressBookEntryDialsThroughItsOwnAccount) {
    BaresipPeer peer("files-book", 440, "bob");
    Launch(peer.port());
    // The default account leads nowhere; only the entry's own account reaches bob.
    TAccountSystem& accounts = *vars().AccountSystem;
    auto decoy =
        std::make_unique<TAccount>("decoy", &vars().Texts(), &vars().LogSystem, TAccount::kSip);
    decoy->Host = "127.0.0.1:9";
    decoy->UserName = "nobody";
    decoy->SetUseStun(TAccount::kNoStun);
    TAccount& added = accounts.AddAccount(std::move(decoy));
    accounts.RecreateEngineUser(added);
    accounts.SetDefaultAccount(&added);

    ClickMain("SkinAddressB");
    TAddressBookF& book = windows().AddressBook();
    ASSERT_TRUE(Until([&] { return book.isVisible(); }, 2s));
    // New: the edit dialog, filled in as a user would.
    QTimer::singleShot(300ms, [&] {
        TAddressBookEditF& editor = book.EditDialog();
        EXPECT_FALSE(editor.OkButton()->isEnabled());
        QTest::keyClicks(editor.Edit(TAddressBookEditF::kFirstName), "Bob");
        EXPECT_FALSE(editor.OkButton()->isEnabled()) << "the phone is required too";
        QTest::keyClicks(editor.Edit(TAddressBookEditF::kPhone), "bob");
        EXPECT_TRUE(editor.OkButton()->isEnabled());
        QTest::keyClicks(editor.Edit(TAddressBookEditF::kLastName), "Builder");
        editor.AccountBox()->setCurrentIndex(editor.AccountBox()->findText("peer"));
        editor.QuickDialBox()->setChecked(true);
        QTest::mouseClick(editor.OkButton(), Qt::LeftButton);
    });
    Click(book.Button("btn_new"));
    ASSERT_EQ(vars().AddressBook.size(), 1U);
    EXPECT_EQ(vars().AddressBook[0].Account, "peer");
    EXPECT_TRUE(QFile(home_.filePath("addressbook.conf")).size() > 0);
    // The quick dial list follows at once.
    ASSERT_EQ(windows().QuickDial().List()->topLevelItemCount(), 1);
    EXPECT_EQ(windows().QuickDial().List()->topLevelItem(0)->text(0), "Builder Bob");

    book.SelectEntry(0);
    Click(book.Button("btn_text_dial"));
    ASSERT_TRUE(Until([&] { return line().State() == lsTalking; }, 10s)) << peer.logPath();
    ASSERT_NE(line().Account, nullptr);
    EXPECT_EQ(line().Account->Name, "peer");
    ClickMain("SkinHangupB");

    // The quick dial button shows the list beside the main window; a row dials too.
    ClickMain("SkinShowQuickDialB");
    ASSERT_TRUE(Until([&] { return windows().QuickDial().isVisible(); }, 2s));
    EXPECT_EQ(windows().QuickDial().x(), client_->MainWindow().frameGeometry().right() + 1);
    windows().QuickDial().DialRow(0);
    ASSERT_TRUE(Until([&] { return line().State() == lsTalking; }, 10s)) << peer.logPath();
    EXPECT_EQ(line().Account->Name, "peer");
    ClickMain("SkinHangupB");

    // Deleting the last quick dial entry empties the list at once.
    book.SelectEntry(0);
    Click(book.Button("btn_delete"));
    EXPECT_EQ(windows().QuickDial().List()->topLevelItemCount(), 0);
    EXPECT_FALSE(book.Button("btn_text_dial")->isEnabled());
}

TEST_F(ClientFiles, AccountFilesAreImportedAndLinksDial) {
    BaresipPeer peer("files-import", 440, "bob");
    Launch(peer.port());
    const QString file = home_.filePath("office.ringova");
    const auto writeAccount = [&](const char* host) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray("<account><tech>0</tech><name>office</name><host>") + host +
                  "</host><username>ann</username><use_stun>0</use_stun></account>");
    };
    writeAccount("127.0.0.1:7");
    client_->HandleParameter("account_file=" + file);
    TAccountSystem& accounts = *vars().AccountSystem;
    ASSERT_TRUE(Until([&] { return accounts.AccountByName("office") != nullptr; }, 3s));
    EXPECT_EQ(questions_, QStringList{vars().Texts().GetText("warning_account_open_file_select")});
    EXPECT_EQ(accounts.DefaultAccount()->Name, "office");
    EXPECT_NE(accounts.AccountByName("office")->UserId, -1);

    // The same name again: "no" keeps the account as it was.
    questions_.clear();
    answer_ = false;
    writeAccount("127.0.0.1:8");
    client_->HandleParameter("ACCOUNT_FILE=" + file);
    ASSERT_TRUE(Until([&] { return !questions_.isEmpty(); }, 3s));
    EXPECT_EQ(questions_, QStringList{vars().Texts().GetText("warning_account_open_file_exists")});
    EXPECT_EQ(accounts.AccountByName("office")->Host, "127.0.0.1:7");
    for (const char* ignored : {"ACCOUNT_FILE=/nonexistent.ringova", "ACCOUNT_FILE="}) {
        client_->HandleParameter(ignored);
    }
    Until([] { return false; }, 1200ms);
    EXPECT_EQ(accounts.Accounts().size(), 2U);

    // A link to the peer's address dials it on the current line.
    client_->HandleParameter(QStringLiteral("sip:bob@127.0.0.1:%1").arg(peer.port()));
    ASSERT_TRUE(Until([&] { return line().State() == lsTalking; }, 10s)) << peer.logPath();
    EXPECT_EQ(line().RemoteNumber, "bob");
    ClickMain("SkinHangupB");
}

}  // namespace
