// Shows each window of the client in turn on the X display and saves what the screen
// shows of it (shape and all) as a PNG in the directory given as the only argument.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "about_form.h"
#include "call_control.h"
#include "corvane_voip_library.h"
#include "cv_bitmap_button.h"
#include "dtmf_form.h"
#include "incoming_call_reaction_form.h"
#include "log_form.h"
#include "messagebox_form.h"
#include "new_account_form.h"
#include "phone_lines.h"
#include "ringova_main_form.h"
#include "skinned_phone_variables.h"

namespace {

constexpr int kMargin = 12;

void Settle() {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(25);
    }
}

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
    // "not initialised", which is all the pictures need.
    TCorvaneVoipLibrary engine;
    QString error;
    if (!engine.Load({QStringLiteral(RINGOVA_ENGINE_PATH)}, error)) {
        qWarning("%s", qPrintable(error));
        return 1;
    }
    {
        TPhoneLines lines(engine, vars);
        TCallControl calls(mainWindow, vars, engine, lines);
        calls.AttachLineButtons();
        calls.ShowVolumes();
        TPhoneLine& first = lines.Line(0);
        first.CallId = 1;
        first.RemoteNumber = QStringLiteral("201");
        first.SetState(lsRinging);
        calls.Refresh();
        ok &= Shoot(mainWindow, out.filePath("main_window_ringing.png"));
        first.SetState(lsTalking);
        first.StartTime = first.StartTime.addSecs(-83);
        first.RingDuration = 4000;
        calls.Refresh();
        ok &= Shoot(mainWindow, out.filePath("main_window_talking.png"));
        TPhoneLine& second = lines.Line(1);
        second.CallId = 2;
        second.RemoteNumber = QStringLiteral("305");
        second.SetState(lsRinging);
        first.ToggleHold();
        calls.Refresh();
        ok &= Shoot(mainWindow, out.filePath("main_window_on_hold.png"));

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
    return ok ? 0 : 1;
}
