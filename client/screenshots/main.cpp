// Shows each window of the client in turn on the X display and saves what the screen
// shows of it (shape and all) as a PNG in the directory given as the only argument.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "about_form.h"
#include "accounts_overview_frame.h"
#include "address_book_edit_form.h"
#include "address_book_form.h"
#include "audio_devices_options_frame.h"
#include "audio_general_options_frame.h"
#include "call_info_form.h"
#include "codec_options_frame.h"
#include "corvane_voip_library.h"
#include "cv_bitmap_button.h"
#include "dtmf_form.h"
#include "forwarding_form.h"
#include "general_call_events_options_frame.h"
#include "general_options_frame.h"
#include "hints_form.h"
#include "history_form.h"
#include "iax_account_options_frame.h"
#include "incoming_call_reaction_form.h"
#include "log_form.h"
#include "messagebox_form.h"
#include "new_account_form.h"
#include "options_operations.h"
#include "phone_lines.h"
#include "port_options_frame.h"
#include "quick_dial_form.h"
#include "ringova_main_form.h"
#include "rtp_options_frame.h"
#include "sip_account_options_frame.h"
#include "skinned_phone_variables.h"
#include "stun_options_frame.h"
#include "transfer_form.h"
#include "treeview_options_form.h"

namespace {

constexpr int kMargin = 12;

void Settle() {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(25);
    }
}

// The options dialog's pictures apply nothing.
class TNoOperations : public TOptionsOperations {
  public:
    bool RestartCallManager() override { return true; }
    void ApplyRtpSettings() override {}
    void ApplyLevels() override {}
    void ApplyAlwaysOnTop() override {}
    void ApplyStartWithSession() override {}
    void RefreshAccounts() override {}
    bool SaveConfiguration() override { return true; }
};

bool Shoot(QWidget& window, const QString& file) {
    window.move(60, 60);
    window.show();
    window.raise();
    Settle();
    const QRect area = window.frameGeometry().adjusted(-kMargin, -kMargin, kMargin, kMargin);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(),
                                                                      area.width(), area.height());
    window.hide();
    Settle();
    return shot.save(file);
}

// What the screen shows of two windows side by side, as they are placed.
bool ShootBeside(const QWidget& first, const QWidget& second, const QString& file) {
    const QRect both = first.frameGeometry().united(second.frameGeometry());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, both.x(), both.y(), both.width(), both.height())
        .save(file);
}

// The history, address book, its edit dialog, the quick dial list beside the main window
// and a hint, each with a few entries.
bool ShootClientFiles(TSkinnedPhoneVariables& vars, TRingovaMainF& mainWindow, const QDir& out) {
    bool ok = true;
    const QDateTime today = QDateTime::currentDateTime();
    const THistoryEntry calls[] = {
        {today.addSecs(-7200), "Outgoing call", "", "bob", 1, 83},
        {today.addSecs(-3600), "Rejected call", "user busy", "305", 2, 0},
        {today.addSecs(-1800), "New voice messages", "", "office", -2, 0},
        {today.addSecs(-600), "Missed call", "", "201", 1, 0}};
    THistoryF history(vars);
    for (const THistoryEntry& entry : calls) history.AddHistoryEntry(entry);
    ok &= Shoot(history, out.filePath("history_window.png"));
    QFile::remove(history.FilePath());

    vars.AddressBook = {{0, "Ann", "Archer", "201", "", "Sales", "", true, "office", 0},
                        {0, "Bob", "Builder", "bob", "", "", "site", true, "", 0},
                        {0, "Cleo", "Cole", "305", "7305", "Support", "", false, "office", 0}};
    TAddressBookF book(vars);
    book.ShowAddressBook();
    book.SelectEntry(1);
    ok &= Shoot(book, out.filePath("address_book_window.png"));
    TAddressBookEditF& editor = book.EditDialog();
    editor.Prepare(&vars.AddressBook[1], {"office"});
    ok &= Shoot(editor, out.filePath("address_book_edit.png"));

    TQuickDialF quick(vars, &mainWindow);
    quick.FillQuickDialList();
    mainWindow.move(60, 60);
    mainWindow.show();
    quick.move(mainWindow.frameGeometry().right() + 1, mainWindow.frameGeometry().top() + 15);
    quick.show();
    Settle();
    ok &= ShootBeside(mainWindow, quick, out.filePath("quick_dial.png"));
    quick.hide();

    vars.Hints = {{"dial button", 0, 0,
                   "Type a number or an address in the box above and press Dial (or Enter)."
                   "\r\nDuring a call the same button answers a ringing line."}};
    THintsF hints(vars, mainWindow);
    vars.ShowHints = true;
    hints.ShowHintByName("dial button");
    Settle();
    ok &= ShootBeside(mainWindow, hints, out.filePath("hints_window.png"));
    hints.hide();
    mainWindow.hide();
    Settle();
    return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Ringova"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/ringova.svg")));
    if (argc != 2) return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir home;
    TSkinnedPhoneVariables vars(home.path());
    vars.AlwaysOnTop = false;
    bool ok = true;

    TRingovaMainF mainWindow(vars);
    TLogF logWindow(vars);
    mainWindow.ApplyMainWindowSkin();
    vars.LogOutputs.SetDisplay(logWindow.Memo());
    mainWindow.PlaceLinesFromSkin();
    mainWindow.ArrangePanels();
    ok &= Shoot(mainWindow, out.filePath("main_window.png"));

    // Calls on the lines. The engine is bound but not started: its call exports answer
    // "not initialised", which is all the pictures need. The main window in a call is
    // photographed by the call window tests, in real calls.
    TCorvaneVoipLibrary engine;
    QString error;
    if (!engine.Load({QStringLiteral(RINGOVA_ENGINE_PATH)}, error)) {
        qWarning("%s", qPrintable(error));
        return 1;
    }
    {
        TPhoneLines lines(engine, vars);
        TPhoneLine& first = lines.Line(0);
        first.CallId = 1;
        first.RemoteNumber = QStringLiteral("201");
        first.SetState(lsRinging);
        first.SetState(lsTalking);
        first.StartTime = first.StartTime.addSecs(-83);
        first.RingDuration = 4000;
        TPhoneLine& second = lines.Line(1);
        second.CallId = 2;
        second.RemoteNumber = QStringLiteral("305");
        second.SetState(lsRinging);

        TDTMFF pad(vars, lines);
        pad.FlashDigit(5);
        ok &= Shoot(pad, out.filePath("dtmf_pad.png"));
        // The dialog asks modally: it is photographed from inside its own event loop.
        TIncomingCallReactionF question(vars);
        QTimer::singleShot(0, &question, [&] {
            ok &= Shoot(question, out.filePath("incoming_call_dialog.png"));
            question.done(TIncomingCallReactionF::mrIgnore);
        });
        question.Ask(second.RemoteNumber);
        TTransferF transfer(vars);
        QTimer::singleShot(0, &transfer, [&] {
            transfer.NumberE()->setText(QStringLiteral("305"));
            ok &= Shoot(transfer, out.filePath("transfer_dialog.png"));
            transfer.done(TTransferF::mrCancel);
        });
        transfer.Ask();

        first.ToggleHold();

        TAccount office(QStringLiteral("office"), &vars.Texts(), &vars.LogSystem, TAccount::kSip);
        first.Account = &office;
        first.Codec = 1;
        first.StatusText = QStringLiteral("Line 1 : answered");
        TRingovaCallInfoF info(vars, lines, mainWindow);
        info.ShowCallInfo("call_info_caption_current_call", first, first);
        ok &= Shoot(info, out.filePath("call_info.png"));
        first.Account = nullptr;
    }

    TAddress ann;
    ann.FirstName = QStringLiteral("Ann");
    ann.Name = QStringLiteral("Smith");
    ann.Phone = QStringLiteral("201");
    vars.AddressBook = {ann};
    vars.ForwardMode = TForwardingF::kForwardAfter;
    vars.ForwardTarget = QStringLiteral("201");
    TForwardingF forwarding(vars);
    forwarding.Load();
    ok &= Shoot(forwarding, out.filePath("forwarding.png"));

    {
        auto& office = vars.AccountSystem->AddAccount(std::make_unique<TAccount>(
            QStringLiteral("office"), &vars.Texts(), &vars.LogSystem, TAccount::kSip));
        office.Context = office.Host = QStringLiteral("sip.example.org");
        office.UserName = QStringLiteral("alice");
        office.Password = QStringLiteral("secret");
        office.SetCustomCodecs(true);
        vars.AccountSystem->AddAccount(std::make_unique<TAccount>(
            QStringLiteral("pbx"), &vars.Texts(), &vars.LogSystem, TAccount::kIax));
        TNoOperations operations;
        TTreeViewOptionsF options(vars, engine, operations);
        options.Prepare();
        options.SetAdvanced(true);
        const TTreeViewOptionsF::TAccountPages* pages = options.PagesOf(&office);
        const std::pair<TOptionsBaseFrame*, const char*> shots[] = {
            {options.SipAccounts, "sip_accounts"},
            {pages->General, "sip_account"},
            {pages->Codecs, "account_codecs"},
            {options.PagesOf(vars.AccountSystem->AccountByName(QStringLiteral("pbx")))->General,
             "iax_account"},
            {options.SipOptions, "sip"},
            {options.RtpOptions, "rtp"},
            {options.StunOptions, "stun"},
            {options.AudioGeneral, "audio"},
            {options.AudioDevices, "audio_devices"},
            {options.CodecOptions, "codecs"},
            {options.General, "general"},
            {options.CallEvents, "call_events"}};
        for (const auto& [page, name] : shots) {
            options.SelectPage(page);
            ok &= Shoot(options,
                        out.filePath(QStringLiteral("options_%1.png").arg(QLatin1String(name))));
        }
    }

    // The five line states side by side, on the main window's background colour.
    QWidget lines;
    lines.setAutoFillBackground(true);
    QPalette palette = lines.palette();
    palette.setColor(QPalette::Window, mainWindow.TitleGradient().ColorBegin());
    lines.setPalette(palette);
    const char* states[] = {"normal", "selected", "ringing", "talking", "conference"};
    for (int i = 0; i < 5; ++i) {
        auto* button = new TCvBitmapButton(&lines);
        button->setGeometry(8 + 49 * i, 8, 45, 15);
        button->SetCaption(QString::number(i + 1));
        vars.Skin().ApplySkinButton(*button, QStringLiteral("btn_middle_line_%1").arg(states[i]));
    }
    lines.resize(8 + 49 * 5 + 4, 31);
    ok &= lines.grab().save(out.filePath("line_buttons.png"));

    const QString texts[] = {QStringLiteral("The configuration was saved."),
                             QStringLiteral("Do you want to delete account 'office'?"),
                             QStringLiteral("There is a new version. Do you want to download it?")};
    for (int kind = 0; kind < 3; ++kind) {
        TMessageBoxF box(vars);
        box.Prepare(vars.Skin().GetText(kind == 0 ? "notice" : "error"), texts[kind], kind);
        ok &= Shoot(box, out.filePath(QStringLiteral("message_box_kind_%1.png").arg(kind)));
    }
    TAboutF about(vars, QString());
    ok &= Shoot(about, out.filePath("about_box.png"));
    TNewAccountF account(vars);
    account.NameEdit()->setText(QStringLiteral("office"));
    ok &= Shoot(account, out.filePath("new_account.png"));
    for (const char* line :
         {"Registering user 'office'", "Registered 'office'", "Line 1 : outgoing call to '200'",
          "Line 1 : ringing out", "Line 1 : answered", "Line 1 : ended"}) {
        vars.LogSystem.Log(QString::fromLatin1(line), 0);
    }
    ok &= Shoot(logWindow, out.filePath("log_window.png"));
    ok &= ShootClientFiles(vars, mainWindow, out);
    return ok ? 0 : 1;
}
