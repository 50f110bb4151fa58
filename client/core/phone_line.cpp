#include "phone_line.h"

#include "account_system.h"
#include "audio_system.h"
#include "cause_text.h"
#include "corvane_voip_library.h"
#include "global_phone_variables.h"

namespace {

constexpr QChar kDigits[16] = {u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7',
                               u'8', u'9', u'*', u'#', u'A', u'B', u'C', u'D'};

enum ForwardMode { kInstantForward, kForwardAfter, kInstantAnswer, kAnswerAfter };

}  // namespace

TPhoneLine::TPhoneLine(int index, const TCorvaneVoipLibrary& engine, TGlobalPhoneVariables& vars)
    : index_(index), engine_(engine), vars_(vars) {}

TPhoneLine::~TPhoneLine() {
    DropInlineAccount();
}

QString TPhoneLine::Text(const char* key) const {
    return vars_.Texts().GetText(QString::fromLatin1(key));
}

void TPhoneLine::LogText(const char* key, const QString& second) const {
    vars_.LogSystem.Log(
        TTextSource::Subst(2, second,
                           TTextSource::Subst(1, QString::number(index_ + 1), Text(key))),
        0);
}

void TPhoneLine::AddHistoryEntry(const char* eventKey, const QString& cause,
                                 qint64 durationMs) const {
    AddHistoryEntry(eventKey, cause, durationMs, RemoteNumber, StartTime);
}

void TPhoneLine::AddHistoryEntry(const char* eventKey, const QString& cause, qint64 durationMs,
                                 const QString& party, const QDateTime& start) const {
    THistoryEntry entry;
    entry.Time = start.isValid() ? start : QDateTime::currentDateTime();
    entry.Event = Text(eventKey);
    entry.Cause = cause;
    entry.Party = party;
    entry.Line = index_ + 1;
    entry.DurationSeconds = std::max<qint64>(durationMs, 0) / 1000;
    emit vars_.Notifier.HistoryEntryAdded(entry);
}

qint64 TPhoneLine::Elapsed() const {
    return StartTime.isValid() ? StartTime.msecsTo(QDateTime::currentDateTime()) : 0;
}

void TPhoneLine::ApplyEarlyMediaMute(bool muted) {
    if (!vars_.AudioSystem->MuteOnEarlyMedia) return;
    OutputMuted = muted;
    engine_.CVL_MuteOutput(CallId, muted ? 1 : 0);
}

void TPhoneLine::DropInlineAccount() {
    if (InlineAccount == nullptr) return;
    if (InlineAccount->UserId != -1) engine_.RemoveUser(InlineAccount->UserId);
    if (Account == InlineAccount.get()) Account = nullptr;
    InlineAccount.reset();
}

void TPhoneLine::ResetForCall() {
    Held = false;
    StartTime = QDateTime::currentDateTime();
    RingDuration = 0;
    TalkDuration = 0;
    Codec = -1;
    StatusText.clear();
}

void TPhoneLine::SetState(LineState state) {
    const LineState old = state_;
    if (state != state_) {
        state_ = state;
        emit StateChanged();
    }
    switch (state) {
        case lsRinging:
            ResetForCall();
            Incoming = true;
            break;
        case lsRingingOut:
            if (vars_.AudioSystem->MuteOnEarlyMedia) {
                ApplyEarlyMediaMute(true);
            } else if (!NoRingback) {
                vars_.AudioSystem->StartRingback(index_);
            }
            break;
        case lsTalking:
            RingDuration = Elapsed();
            ApplyEarlyMediaMute(false);
            break;
        case lsIdle:
            if (old == lsTalking) {
                TalkDuration = Elapsed() - RingDuration;
            } else {
                RingDuration = Elapsed();
            }
            ApplyEarlyMediaMute(false);
            DropInlineAccount();
            RemoteNumber.clear();
            Forwarded = false;
            Codec = -1;
            Account = nullptr;
            break;
        default:
            break;
    }
    emit LookChanged();
    if (vars_.ForwardingEnabled) {
        CheckForwarding();
    } else {
        Forwarded = false;
    }
    if (state == lsRinging && AsksForReaction()) {
        emit ReactionWanted();
    } else if ((old == lsRinging || old == lsEarlyMedia) && state != lsRinging &&
               state != lsEarlyMedia) {
        emit ReactionWithdrawn();
    }
}

bool TPhoneLine::AsksForReaction() const {
    // A call that a rule answers at once needs no question.
    const bool answeredByRule = vars_.AutoAnswerEnabled ||
                                (vars_.ForwardingEnabled && vars_.ForwardMode == kInstantForward);
    return vars_.PopupMenu && !answeredByRule;
}

std::unique_ptr<TAccount> TPhoneLine::ParseInlineAccount(QString& dialString,
                                                         const TTextSource* texts,
                                                         TLogSystem* log) {
    dialString.remove(QLatin1Char(' '));
    if (dialString.size() < 4) return nullptr;
    const QString prefix = dialString.left(4).toUpper();
    int tech = -1;
    if (prefix == QLatin1String("IAX:")) tech = TAccount::kIax;
    if (prefix == QLatin1String("SIP:")) tech = TAccount::kSip;
    if (tech == -1) return nullptr;
    const QString rest = dialString.mid(4);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString accountPart = slash == -1 ? rest : rest.left(slash);
    dialString = slash == -1 ? QString() : rest.mid(slash + 1);

    auto account = std::make_unique<TAccount>(QString(), texts, log, tech);
    const qsizetype at = accountPart.indexOf(QLatin1Char('@'));
    account->Host = at == -1 ? accountPart : accountPart.mid(at + 1);
    if (at != -1) {
        const QString credentials = accountPart.left(at);
        const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
        account->UserName = colon == -1 ? credentials : credentials.left(colon);
        if (colon != -1) account->Password = credentials.mid(colon + 1);
    }
    const qsizetype contextAt = dialString.indexOf(QLatin1Char('@'));
    if (contextAt != -1) {
        account->Context = dialString.mid(contextAt + 1);
        dialString.truncate(contextAt);
    }
    return account;
}

void TPhoneLine::Dial(TAccount* account) {
    if (state_ == lsRinging || state_ == lsEarlyMedia) {
        Accept();
        SetActive(true, nullptr);
        return;
    }
    if (state_ == lsTalking || state_ == lsRingingOut || state_ == lsDialing ||
        vars_.DialString.isEmpty()) {
        return;
    }
    emit DialStringUsed(vars_.DialString);
    QString number = vars_.DialString;
    TAccountSystem& accounts = *vars_.AccountSystem;

    TAccount* chosen = nullptr;
    if (InlineAccount != nullptr) {
        // Continued after port preparation: the parse only normalises the number.
        ParseInlineAccount(number, &vars_.Texts(), &vars_.LogSystem);
        chosen = InlineAccount.get();
    } else if (auto parsed = ParseInlineAccount(number, &vars_.Texts(), &vars_.LogSystem)) {
        InlineAccount = std::move(parsed);
        InlineAccount->UserId = engine_.AddUser(
            InlineAccount->Tech, InlineAccount->UserName.toUtf8().constData(),
            InlineAccount->Password.toUtf8().constData(), InlineAccount->Host.toUtf8().constData(),
            InlineAccount->Context.toUtf8().constData(),
            InlineAccount->CallerId.toUtf8().constData(),
            InlineAccount->Number.toUtf8().constData());
        chosen = InlineAccount.get();
    } else {
        chosen = account != nullptr ? account : accounts.DefaultAccount();
    }
    if (chosen == nullptr) return;

    if (state_ == lsIdle) {
        bool prepare = false;
        if (InlineAccount != nullptr) {
            if (InlineAccount->Tech == TAccount::kSip && accounts.EnableStun) {
                engine_.AssignStunServer(accounts.DefaultStunServerId, InlineAccount->UserId);
                prepare = true;
            }
        } else {
            prepare =
                chosen->Tech == TAccount::kSip && (chosen->UseStun() == TAccount::kDefaultStun ||
                                                   chosen->UseStun() == TAccount::kOwnStun);
        }
        if (prepare) {
            if (engine_.PrepareStunPort(chosen->UserId, this) == 0) {
                state_ = lsResolvingPort;
                emit StateChanged();
                emit LookChanged();
                return;
            }
            LogText("main_stun_disabled");
        }
    }

    state_ = lsDialing;
    emit StateChanged();
    Account = chosen;
    ResetForCall();
    NoRingback = chosen->DoNotPlayRingback;
    Incoming = false;
    ApplyEarlyMediaMute(false);
    int32_t callId = kNoCallId;
    if (engine_.CallCreate(chosen->UserId, number.toUtf8().constData(), &callId) != 0) {
        DropInlineAccount();
        Account = nullptr;
        state_ = lsIdle;
        emit StateChanged();
        StatusText = Text("error_cannot_create_call_instance");
        vars_.LogSystem.Log(StatusText, 0);
    } else {
        CallId = callId;
    }
    emit LookChanged();
}

void TPhoneLine::Accept() {
    if (state_ == lsRinging || state_ == lsEarlyMedia) engine_.CallAccept(CallId);
}

void TPhoneLine::Hangup() {
    if (state_ == lsRinging || state_ == lsRingingOut || state_ == lsDialing) {
        RingDuration = Elapsed();
    }
    if (CallId == kNoCallId) return;
    engine_.CallHangup(CallId);
    HandleHangup(kLocalCause);
}

void TPhoneLine::HandleHangup(int cause) {
    StatusText = TCauseText::Of(cause, vars_.Texts());
    const LineState previous = state_;
    const QString party = RemoteNumber;
    const QDateTime start = StartTime;
    const bool forwarded = Forwarded;
    SetState(lsIdle);
    switch (previous) {
        case lsRinging:
            AddHistoryEntry("main_history_missed_call", {}, RingDuration, party, start);
            ++vars_.MissedCalls;
            emit vars_.Notifier.HistoryHintChanged();
            break;
        case lsEarlyMedia:
        case lsTalking:
            if (!Incoming) {
                AddHistoryEntry("main_history_outgoing_call", {}, TalkDuration, party, start);
            } else if (forwarded) {
                AddHistoryEntry("main_history_forwarded_call", {}, 0, party, start);
            } else {
                AddHistoryEntry("main_history_incoming_call", {}, TalkDuration, party, start);
            }
            break;
        case lsRingingOut:
            AddHistoryEntry("main_history_unanswered_call", {}, RingDuration, party, start);
            break;
        default:
            break;
    }
    LogText("main_ended");
    ReleaseCall();
}

void TPhoneLine::ReleaseCall() {
    vars_.AudioSystem->StopRing(index_);
    vars_.AudioSystem->StopRingback(index_);
    CallId = kNoCallId;
    emit LookChanged();
}

bool TPhoneLine::TransferTo(const QString& target) {
    if (engine_.UnatendedCallTransfer(CallId, target.toUtf8().constData()) == 0) return true;
    // The engine gives no cause for a refusal it answers at once.
    StatusText =
        TTextSource::Subst(1, TCauseText::Of(0, vars_.Texts()), Text("call_info_transfer_failed"));
    LogText("main_transfer_failed");
    return false;
}

void TPhoneLine::SendDtmf(int digit, bool toDialBox) {
    if (digit < 0 || digit > 15) return;
    if (state_ == lsEarlyMedia || state_ == lsTalking || state_ == lsRingingOut) {
        engine_.CallSendDtmf(CallId, digit);
        vars_.AudioSystem->PlayKeyTone(digit);
    } else if (toDialBox) {
        emit DigitTyped(kDigits[digit]);
    }
}

void TPhoneLine::ToggleHold() {
    if (CallId == kNoCallId) return;
    if (Held) {
        engine_.CallUnhold(CallId);
    } else {
        engine_.CallHold(CallId);
    }
    Held = !Held;
    emit LookChanged();
}

bool TPhoneLine::InConference() const {
    return CallId != kNoCallId && engine_.IsCallInConference(CallId, vars_.ConferenceId) > 0;
}

void TPhoneLine::SetActive(bool active, TPhoneLine* other) {
    Active = active;
    // Only an answered call can be put on hold; a ringing or dialling call is left alone.
    const bool holdable = CallId != kNoCallId && state_ == lsTalking;
    const bool sharedConference = InConference() && other != nullptr && other->InConference();
    if (active) {
        if (state_ == lsRingingOut && !vars_.AudioSystem->MuteOnEarlyMedia && !NoRingback)
            vars_.AudioSystem->StartRingback(index_);
        if (InConference() && other != nullptr) {
            if (!other->InConference()) engine_.UnholdConference(vars_.ConferenceId);
        } else if (holdable && Held) {
            engine_.CallUnhold(CallId);
            Held = false;
        }
    } else {
        if (!vars_.AudioSystem->MuteOnEarlyMedia) vars_.AudioSystem->StopRingback(index_);
        if (InConference() && other != nullptr) {
            if (!sharedConference) engine_.HoldConference(vars_.ConferenceId);
        } else if (holdable && !Held) {
            engine_.CallHold(CallId);
            Held = true;
        }
    }
    emit LookChanged();
}

TLineLook TPhoneLine::Look() const {
    if (Active) return TLineLook::Selected;
    switch (state_) {
        case lsIdle:
            return TLineLook::Normal;
        case lsRinging:
            return TLineLook::Ringing;
        default:
            return InConference() ? TLineLook::Conference : TLineLook::Talking;
    }
}

void TPhoneLine::CheckForwarding() {
    if (!Incoming) return;
    const int mode = vars_.ForwardMode;
    if (state_ == lsRinging || state_ == lsEarlyMedia) {
        if (mode == kInstantForward ||
            (mode == kForwardAfter && Elapsed() / 1000 >= vars_.ForwardSeconds)) {
            Accept();
        }
    } else if (state_ == lsTalking && (mode == kInstantForward || mode == kForwardAfter) &&
               !Forwarded) {
        Forwarded = TransferTo(vars_.ForwardTarget);
    }
}

void TPhoneLine::CheckAutoAnswer() {
    if (!Incoming || (state_ != lsRinging && state_ != lsEarlyMedia)) return;
    const int mode = vars_.ForwardMode;
    if (mode != kInstantAnswer &&
        !(mode == kAnswerAfter && Elapsed() / 1000 >= vars_.AutoAnswerSeconds)) {
        return;
    }
    emit ReactionWithdrawn();
    if (vars_.PlaySoundOnAutoAnswer) vars_.AudioSystem->PlayAutoAnswerBeep();
    emit SelectRequested();
    Accept();
}
