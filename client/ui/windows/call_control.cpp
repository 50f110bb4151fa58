#include "call_control.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <cmath>

#include "corvane_track_bar_and_progress_bar.h"
#include "corvane_voip_library.h"
#include "cv_bitmap_button.h"
#include "cv_status_bar.h"
#include "line_layout.h"
#include "phone_lines.h"
#include "ringova_main_form.h"
#include "skinned_phone_variables.h"
#include "transfer_form.h"

namespace {

constexpr int kForwardAfter = 1;
constexpr int kStatusDurationPanel = 1;
constexpr int kStarDigit = 10;
constexpr int kHashDigit = 11;
constexpr int kFirstLetterDigit = 12;

QString LookState(TLineLook look) {
    switch (look) {
        case TLineLook::Ringing:
            return QStringLiteral("ringing");
        case TLineLook::Selected:
            return QStringLiteral("selected");
        case TLineLook::Talking:
            return QStringLiteral("talking");
        case TLineLook::Conference:
            return QStringLiteral("conference");
        default:
            return QStringLiteral("normal");
    }
}

QString MinutesSeconds(qint64 ms) {
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

TCallControl::TCallControl(TRingovaMainF& window, TSkinnedPhoneVariables& vars,
                           const TCorvaneVoipLibrary& engine, TPhoneLines& lines)
    : QObject(&window),
      window_(window),
      vars_(vars),
      engine_(engine),
      lines_(lines),
      dialBox_(Find<QComboBox>("SkinExtensionC")) {
    ConnectButtons();
    ConnectVolumes();
    for (int i = 0; i < TPhoneLines::kCount; ++i) {
        TPhoneLine& line = lines_.Line(i);
        connect(&line, &TPhoneLine::LookChanged, this, [this, &line] { ShowLineLook(line); });
        connect(&line, &TPhoneLine::StateChanged, this, &TCallControl::UpdateCallButtons);
        connect(&line, &TPhoneLine::DialStringUsed, this, [this](const QString& text) {
            if (dialBox_ == nullptr) return;
            const QSignalBlocker quiet(dialBox_);
            const int existing = dialBox_->findText(text);
            if (existing != -1) dialBox_->removeItem(existing);
            dialBox_->insertItem(0, text);
            dialBox_->setEditText(text);
        });
        connect(&line, &TPhoneLine::DigitTyped, this, [this](QChar digit) {
            if (dialBox_ != nullptr) dialBox_->setEditText(dialBox_->currentText() + digit);
        });
    }
    connect(&lines_, &TPhoneLines::CurrentLineChanged, this, &TCallControl::Refresh);
    qApp->installEventFilter(this);
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &TCallControl::Tick);
    refresh_.start();
}

TCallControl::~TCallControl() = default;

template <typename T>
T* TCallControl::Find(const char* name) const {
    return vars_.Skin().FindSkinControl<T>(QString::fromLatin1(name));
}

void TCallControl::ConnectButtons() {
    const auto onClick = [this](const char* name, auto action) {
        if (auto* button = Find<TCvBitmapButton>(name))
            connect(button, &TCvBitmapButton::Click, this, action);
    };
    onClick("SkinDialB", [this] { lines_.Current().Dial(); });
    onClick("SkinHangupB", [this] { lines_.Current().Hangup(); });
    onClick("SkinHoldB", [this] {
        lines_.Current().ToggleHold();
        UpdateCallButtons();
    });
    onClick("SkinTransferB", [this] { Transfer(); });
    onClick("SkinHistoryB", [this] { ResetHistoryButton(); });
    onClick("SkinInputMuteB", [this] {
        TPhoneLine& line = lines_.Current();
        line.InputMuted = !line.InputMuted;
        engine_.CVL_MuteInput(line.CallId, line.InputMuted ? 1 : 0);
        UpdateMuteButtons();
    });
    onClick("SkinOutputMuteB", [this] {
        TPhoneLine& line = lines_.Current();
        line.OutputMuted = !line.OutputMuted;
        engine_.CVL_MuteOutput(line.CallId, line.OutputMuted ? 1 : 0);
        UpdateMuteButtons();
    });
    // The window starts with the transfer button in its transfer mode.
    if (auto* transfer = Find<TCvBitmapButton>("SkinTransferB")) {
        vars_.Skin().ApplySkinButton(*transfer, QStringLiteral("btn_transfer"));
        transfer->setToolTip(vars_.Skin().GetText(QStringLiteral("main_hint_transfer_b")));
        transfer->SetPressed(false);
    }
    if (dialBox_ != nullptr) {
        // Dialling puts the string at the top of the list itself.
        dialBox_->setInsertPolicy(QComboBox::NoInsert);
        connect(dialBox_, &QComboBox::editTextChanged, this,
                [this](const QString& text) { vars_.DialString = text; });
    }
}

void TCallControl::ConnectVolumes() {
    const bool reversed = vars_.LayoutStyle == 1;
    const auto bind = [&](const char* slider, const char* combined, double TAudioSystem::*volume,
                          decltype(&::SetAudioInputLevel) setter) {
        const auto apply = [this, volume, setter](double value) {
            (*vars_.AudioSystem).*volume = value;
            setter(value);
        };
        if (auto* plain = Find<QSlider>(slider)) {
            connect(plain, &QSlider::valueChanged, this, [apply, reversed](int position) {
                apply((reversed ? 100 - position : position) / 100.0);
            });
        }
        if (auto* both = Find<TCorvaneTrackBarAndProgressBar>(combined)) {
            connect(both, &TCorvaneTrackBarAndProgressBar::Change, this,
                    [apply, both] { apply(both->TrackBarPosition() / 100.0); });
        }
    };
    bind("SkinInputVolumeTB", "SkinInputVolumeTBPB", &TAudioSystem::InputVolume,
         engine_.SetAudioInputLevel);
    bind("SkinOutputVolumeTB", "SkinOutputVolumeTBPB", &TAudioSystem::OutputVolume,
         engine_.SetAudioOutputLevel);
}

void TCallControl::ShowVolumes() {
    const bool reversed = vars_.LayoutStyle == 1;
    const auto show = [&](const char* slider, const char* combined, double volume) {
        const int position = static_cast<int>(std::lround(volume * 100));
        if (auto* plain = Find<QSlider>(slider)) {
            const QSignalBlocker quiet(plain);
            plain->setValue(reversed ? 100 - position : position);
        }
        if (auto* both = Find<TCorvaneTrackBarAndProgressBar>(combined)) {
            const QSignalBlocker quiet(both);
            both->SetTrackBarPosition(position);
        }
    };
    show("SkinInputVolumeTB", "SkinInputVolumeTBPB", vars_.AudioSystem->InputVolume);
    show("SkinOutputVolumeTB", "SkinOutputVolumeTBPB", vars_.AudioSystem->OutputVolume);
}

void TCallControl::AttachLineButtons() {
    const QList<TCvBitmapButton*>& buttons = window_.LineButtons();
    for (int i = 0; i < buttons.size() && i < TPhoneLines::kCount; ++i) {
        TPhoneLine& line = lines_.Line(i);
        connect(buttons[i], &TCvBitmapButton::Click, this, [this, &line] {
            lines_.SelectLine(line);
            Refresh();
        });
        connect(buttons[i], &TCvBitmapButton::DblClick, this, [&line] {
            if (!line.RemoteNumber.isEmpty()) QApplication::clipboard()->setText(line.RemoteNumber);
        });
        ShowLineLook(line);
    }
}

void TCallControl::ShowLineLook(TPhoneLine& line) {
    const QList<TCvBitmapButton*>& buttons = window_.LineButtons();
    if (line.Index() >= buttons.size()) return;
    TCvBitmapButton& button = *buttons[line.Index()];
    vars_.Skin().ApplySkinButton(
        button, TLineLayout::LookName(vars_.LayoutStyle, line.Index(), LookState(line.Look())));
    button.setToolTip(line.RemoteNumber);
}

void TCallControl::UpdateCallButtons() {
    const TPhoneLine& line = lines_.Current();
    const auto set = [this](const char* name, bool enabled) {
        if (auto* button = Find<TCvBitmapButton>(name)) button->setEnabled(enabled);
    };
    const LineState state = line.State();
    if (state == lsResolvingPort) return;
    const bool ringing = state == lsRinging || state == lsEarlyMedia;
    const bool talking = state == lsTalking;
    set("SkinDialB", state == lsIdle || ringing);
    set("SkinHangupB", state != lsIdle);
    set("SkinHoldB", talking);
    set("SkinTransferB", talking);
    if (auto* hold = Find<TCvBitmapButton>("SkinHoldB")) hold->SetPressed(talking && line.Held);
}

void TCallControl::UpdateMuteButtons() {
    const TPhoneLine& line = lines_.Current();
    const auto show = [this](const char* name, const char* look, bool muted) {
        auto* button = Find<TCvBitmapButton>(name);
        if (button == nullptr || button->property("muted").toBool() == muted) return;
        button->setProperty("muted", muted);
        vars_.Skin().ApplySkinButton(
            *button, QStringLiteral("btn_%1_%2")
                         .arg(QLatin1String(look),
                              muted ? QStringLiteral("disabled") : QStringLiteral("normal")));
        button->setToolTip(vars_.Skin().GetText(muted ? QStringLiteral("main_hint_unmute_b")
                                                      : QStringLiteral("main_hint_mute_b")));
    };
    show("SkinInputMuteB", "microphone", line.InputMuted);
    show("SkinOutputMuteB", "speaker", line.OutputMuted);
}

void TCallControl::Transfer() {
    const TPhoneLine& current = lines_.Current();
    if (current.State() != lsTalking) return;
    const int callId = current.CallId;
    if (transfer_ == nullptr) transfer_ = std::make_unique<TTransferF>(vars_, &window_);
    // Events keep coming while the dialog asks, so the line is looked up again afterwards.
    const bool accepted = transfer_->Ask() == TTransferF::mrOk;
    const QString target = transfer_->Number();
    TPhoneLine* line = lines_.FindLineByCall(callId);
    if (!accepted || target.isEmpty() || line == nullptr || line->State() != lsTalking) return;
    // An accepted transfer reports its outcome as an event.
    line->TransferTo(target);
}

void TCallControl::ResetHistoryButton() {
    vars_.MissedCalls = 0;
    vars_.NewVoiceMessages = 0;
    vars_.HistoryButtonNormal = true;
    if (auto* history = Find<TCvBitmapButton>("SkinHistoryB")) {
        vars_.Skin().ApplySkinButton(*history, QStringLiteral("btn_history_normal"));
        history->setToolTip(vars_.HistoryHint());
    }
}

void TCallControl::Refresh() {
    const TPhoneLine& line = lines_.Current();
    if (auto* caller = Find<QLabel>("SkinCallerIDL")) {
        const QString text =
            line.State() == lsIdle
                ? QString()
                : TTextSource::Subst(
                      1, line.RemoteNumber,
                      vars_.Skin().GetText(line.Incoming ? QStringLiteral("main_caller")
                                                         : QStringLiteral("main_callee")));
        // A long address must not run into the call time beside the label.
        caller->setText(caller->fontMetrics().elidedText(text, Qt::ElideRight, caller->width()));
        caller->setToolTip(text);
    }
    UpdateMuteButtons();
    QString time;
    switch (line.State()) {
        case lsRinging:
        case lsEarlyMedia:
        case lsRingingOut:
        case lsDialing:
            time = MinutesSeconds(line.Elapsed());
            break;
        case lsTalking:
            time = MinutesSeconds(line.Elapsed() - line.RingDuration);
            break;
        default:
            break;
    }
    if (auto* status = Find<TCvStatusBar>("SkinMainSB"))
        status->SetPanelText(kStatusDurationPanel, time);
    if (auto* label = Find<QLabel>("SkinCallTimeL")) label->setText(time);
    UpdateCallButtons();
}

void TCallControl::Tick() {
    if (window_.Closing) return;
    Refresh();
    for (int i = 0; i < TPhoneLines::kCount; ++i) {
        TPhoneLine& line = lines_.Line(i);
        if (vars_.ForwardingEnabled && vars_.ForwardMode == kForwardAfter) line.CheckForwarding();
        if (vars_.AutoAnswerEnabled && !lines_.IsAnyLineTalking()) line.CheckAutoAnswer();
    }
    if (vars_.MissedCalls > 0 || vars_.NewVoiceMessages > 0) {
        blinkOn_ = !blinkOn_;
        if (blinkOn_) {
            vars_.HistoryButtonNormal = !vars_.HistoryButtonNormal;
            if (auto* history = Find<TCvBitmapButton>("SkinHistoryB")) {
                vars_.Skin().ApplySkinButton(*history, vars_.HistoryButtonNormal
                                                           ? QStringLiteral("btn_history_normal")
                                                           : QStringLiteral("btn_history_blink"));
            }
        }
    }
}

bool TCallControl::HandleDtmfKey(int key, Qt::KeyboardModifiers modifiers) {
    TPhoneLine& line = lines_.Current();
    if (line.State() != lsEarlyMedia && line.State() != lsTalking) return false;
    // Ctrl+C and the like stay the edit and menu keys they are.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    int digit = -1;
    if (key >= Qt::Key_0 && key <= Qt::Key_9 &&
        (modifiers.testFlag(Qt::KeypadModifier) || !modifiers.testFlag(Qt::ShiftModifier))) {
        digit = key - Qt::Key_0;
    } else if (key >= Qt::Key_A && key <= Qt::Key_D) {
        digit = kFirstLetterDigit + (key - Qt::Key_A);
    } else if (key == Qt::Key_Asterisk) {
        digit = kStarDigit;
    } else if (key == Qt::Key_NumberSign) {
        digit = kHashDigit;
    }
    if (digit == -1) return false;
    const bool dialBoxFocused =
        dialBox_ != nullptr && (dialBox_->hasFocus() || (dialBox_->lineEdit() != nullptr &&
                                                         dialBox_->lineEdit()->hasFocus()));
    line.SendDtmf(digit, !dialBoxFocused);
    emit DtmfKeySent(digit);
    return true;
}

void TCallControl::ShowLevels(int input, int output) {
    if (auto* bar = Find<QProgressBar>("SkinInputPB")) bar->setValue(input);
    if (auto* bar = Find<QProgressBar>("SkinOutputPB")) bar->setValue(output);
    if (auto* both = Find<TCorvaneTrackBarAndProgressBar>("SkinInputVolumeTBPB"))
        both->SetProgressBarPosition(input);
    if (auto* both = Find<TCorvaneTrackBarAndProgressBar>("SkinOutputVolumeTBPB"))
        both->SetProgressBarPosition(output);
}

void TCallControl::DialWithAccount(const QString& number, TAccount* account) {
    if (dialBox_ != nullptr) dialBox_->setEditText(number);
    vars_.DialString = number;
    if (lines_.Current().State() == lsIdle) {
        lines_.Current().Dial(account);
        return;
    }
    TPhoneLine* free = lines_.FindFreeLine();
    if (free == nullptr) return;
    lines_.SelectLine(*free);
    free->Dial(account);
}

void TCallControl::AddKeyWindow(QWidget* window) {
    keyWindows_.append(window);
    connect(window, &QObject::destroyed, this, [this, window] { keyWindows_.removeAll(window); });
}

bool TCallControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr ||
        (widget->window() != &window_ && !keyWindows_.contains(widget->window()))) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    TPhoneLine& line = lines_.Current();
    if (key->key() == Qt::Key_F9) {
        if (line.State() != lsIdle) line.Hangup();
        return true;
    }
    const bool inDialBox =
        dialBox_ != nullptr && (widget == dialBox_ || widget->parent() == dialBox_);
    if (inDialBox && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        if (line.State() == lsIdle) line.Dial();
        return true;
    }
    if (key->isAutoRepeat()) return false;
    return HandleDtmfKey(key->key(), key->modifiers());
}
