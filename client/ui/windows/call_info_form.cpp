#include "call_info_form.h"

#include <QEvent>
#include <QLabel>
#include <QTime>

#include "codec_system.h"
#include "cv_bitmap_button.h"
#include "phone_lines.h"
#include "skinned_phone_variables.h"

namespace {

const QString kForm = QStringLiteral("call_info");
constexpr const char* kCurrentCallKey = "call_info_caption_current_call";

const char* StateKey(LineState state) {
    switch (state) {
        case lsResolvingPort:
            return "call_info_state_resolving_port";
        case lsRinging:
            return "call_info_state_ringing";
        case lsEarlyMedia:
            return "call_info_state_active";
        case lsTalking:
            return "call_info_state_up";
        case lsRingingOut:
            return "call_info_state_waitforanswer";
        case lsDialing:
            return "call_info_state_dialing";
        case lsIdle:
        default:
            return "call_info_state_down";
    }
}

QString Duration(qint64 ms) {
    return QTime(0, 0).addMSecs(ms).toString(QStringLiteral("hh:mm:ss"));
}

}  // namespace

TRingovaCallInfoF::TRingovaCallInfoF(TSkinnedPhoneVariables& vars, TPhoneLines& lines,
                                     QWidget& mainWindow)
    : TCorvaneForm(nullptr, true), vars_(vars), lines_(lines), main_(mainWindow) {
    setWindowFlag(Qt::Tool);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setModal(false);
    TCvSkinDataParser& skin = vars.Skin();
    QFont windowFont = font();
    windowFont.setPointSize(skin.GetFormInt(kForm, QStringLiteral("font_size"), 8));
    setFont(windowFont);
    SetFontColor(skin.GetFormColor(kForm, QStringLiteral("font_color")));
    skin.ApplyFormControls(kForm, this);
    skin.ApplyOwnLook(kForm, *this);
    close_.setSingleShot(true);
    connect(&close_, &QTimer::timeout, this, &QWidget::hide);
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &TRingovaCallInfoF::RefreshCallInfo);
}

void TRingovaCallInfoF::Attach(const QList<TCvBitmapButton*>& lineButtons) {
    for (int i = 0; i < lineButtons.size() && i < TPhoneLines::kCount; ++i) {
        TPhoneLine& line = lines_.Line(i);
        connect(lineButtons[i], &TCvBitmapButton::MouseEnter, this,
                [this, &line] { ShowCallInfo(kCurrentCallKey, lines_.Current(), line); });
        connect(lineButtons[i], &TCvBitmapButton::MouseLeave, this,
                &TRingovaCallInfoF::ShowCurrent);
        connect(&line, &TPhoneLine::StateChanged, this, [this, &line] {
            if (&line == &lines_.Current()) ShowCurrent();
        });
    }
    connect(&lines_, &TPhoneLines::CurrentLineChanged, this, &TRingovaCallInfoF::ShowCurrent);
    main_.installEventFilter(this);
}

void TRingovaCallInfoF::ShowCurrent() {
    if (!main_.isVisible()) return;
    ShowCallInfo(kCurrentCallKey, lines_.Current(), lines_.Current());
}

void TRingovaCallInfoF::ShowCallInfo(const char* captionKey, TPhoneLine& current,
                                     TPhoneLine& line) {
    if (line.State() != lsIdle) {
        SetLabel("SkinTitleL", vars_.Skin().GetText(QString::fromLatin1(captionKey)));
        shown_ = &line;
        RefreshCallInfo();
        PlaceCallInfo();
        close_.stop();
        SetTopmost(vars_.AlwaysOnTop);
        show();
        raise();
        refresh_.start();
    } else if (&current != shown_) {
        CloseAfter(kHoverCloseMs);
    }
}

void TRingovaCallInfoF::CloseAfter(int ms) {
    close_.start(ms);
}

QLabel* TRingovaCallInfoF::Label(const char* name) const {
    return vars_.Skin().FindSkinControl<QLabel>(QString::fromLatin1(name));
}

void TRingovaCallInfoF::SetLabel(const char* name, const QString& text) {
    QLabel* label = Label(name);
    if (label == nullptr) return;
    label->setText(text);
    if (label->property("auto_size").toBool() || label->width() == 0) label->adjustSize();
}

QString TRingovaCallInfoF::LabelText(const char* name) const {
    const QLabel* label = Label(name);
    return label != nullptr ? label->text() : QString();
}

void TRingovaCallInfoF::RefreshCallInfo() {
    if (shown_ == nullptr) return;
    const TPhoneLine& line = *shown_;
    const auto text = [this](const char* key, const QString& value) {
        return TTextSource::Subst(1, value, vars_.Skin().GetText(QString::fromLatin1(key)));
    };
    SetLabel("SkinInfoTextL", text("call_info_speaking_to", QString::number(line.Index() + 1)));
    SetLabel("SkinCallerL", QStringLiteral("  ") + line.RemoteNumber);
    SetLabel("SkinCodecUsedL", text("call_info_codec", TCodecSystem::PayloadName(line.Codec)));
    const TAccount* account = line.Account;
    const QString tech = account == nullptr                ? QStringLiteral("-")
                         : account->Tech == TAccount::kSip ? QStringLiteral("SIP")
                                                           : QStringLiteral("IAX");
    SetLabel("SkinTechL", text("call_info_tech", tech));
    SetLabel("SkinStateL", text("call_info_state",
                                vars_.Skin().GetText(QString::fromLatin1(StateKey(line.State())))));
    if (line.State() == lsIdle && !close_.isActive() && isVisible()) CloseAfter(kIdleCloseMs);
    if (line.State() == lsTalking)
        SetLabel("SkinTitleL", vars_.Skin().GetText(QString::fromLatin1(kCurrentCallKey)));
    SetLabel("SkinAccountL",
             text("call_info_account", account != nullptr ? account->Name : QStringLiteral("-")));
    qint64 elapsed = 0;
    switch (line.State()) {
        case lsRinging:
        case lsEarlyMedia:
        case lsRingingOut:
        case lsDialing:
            elapsed = line.Elapsed();
            break;
        case lsTalking:
            elapsed = line.Elapsed() - line.RingDuration;
            break;
        default:
            // No call has started yet on a line that waits for its port.
            break;
    }
    SetLabel("SkinDurationL", text("call_info_duration", Duration(std::max<qint64>(elapsed, 0))));
    SetLabel("SkinErrorInfoL", line.StatusText);
    if (line.State() == lsIdle) refresh_.stop();
}

void TRingovaCallInfoF::PlaceCallInfo() {
    const QRect main = main_.frameGeometry();
    move(main.left() + main.width() / 2 - frameGeometry().width() / 2,
         main.top() - frameGeometry().height());
}

bool TRingovaCallInfoF::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &main_) {
        switch (event->type()) {
            case QEvent::Move:
                if (isVisible()) PlaceCallInfo();
                break;
            case QEvent::Hide:
                hide();
                break;
            case QEvent::Show:
                ShowCurrent();
                break;
            default:
                break;
        }
    }
    return TCorvaneForm::eventFilter(watched, event);
}
