#include "call_event_handlers.h"

#include <algorithm>
#include <cmath>

#include "account_system.h"
#include "audio_system.h"
#include "cause_text.h"
#include "codec_system.h"
#include "corvane_voip_library.h"
#include "global_phone_variables.h"
#include "phone_lines.h"

namespace {

constexpr int kInstantForward = 0;
// Levels at or below this are silence: shown at the bottom, never recorded.
constexpr double kFloorLevel = -99;

}  // namespace

TCallEventHandlers::TCallEventHandlers(TGlobalPhoneVariables& vars,
                                       const TCorvaneVoipLibrary& engine, TPhoneLines& lines)
    : TClientEventHandlers(vars), phone_(vars), engine_(engine), lines_(lines) {}

TPhoneLine* TCallEventHandlers::LineOf(int callId, const char* callback) const {
    TPhoneLine* line = lines_.FindLineByCall(callId);
    if (line == nullptr) {
        phone_.LogSystem.Log(QStringLiteral("No line found (%1)").arg(QLatin1String(callback)),
                             TLogSystem::kDebugLevel);
    }
    return line;
}

void TCallEventHandlers::OnCallCreate(int userId, int callId, const QString& number) {
    TPhoneLine* line = LineOf(callId, "CallCreateCbk");
    if (line == nullptr) return;
    line->RemoteNumber = number;
    // A one-call account is not in the account list; the line keeps it then.
    if (TAccount* account = phone_.AccountSystem->AccountByUserId(userId)) line->Account = account;
    line->LogText("main_outgoing_call", number);
    emit line->LookChanged();
}

void TCallEventHandlers::OnCallCreated(int userId, int callId, const QString& number) {
    TakeIncomingCall(userId, callId, number, true);
}

void TCallEventHandlers::OnUnknownCall(int callId, const QString& number) {
    TakeIncomingCall(-1, callId, number, false);
}

void TCallEventHandlers::TakeIncomingCall(int userId, int callId, const QString& number,
                                          bool known) {
    TPhoneLine* line = lines_.FindFreeLine();
    if (line == nullptr) {
        phone_.LogSystem.Log(phone_.Texts().GetText(QStringLiteral("error_no_free_line")), 0);
        engine_.CallReject(callId);
        return;
    }
    line->CallId = callId;
    line->RemoteNumber = number;
    engine_.CallRinging(callId);
    if (known) line->Account = phone_.AccountSystem->AccountByUserId(userId);
    if (!(phone_.ForwardingEnabled && phone_.ForwardMode == kInstantForward)) {
        if (phone_.AudioSystem->RingWhenTalking || !lines_.IsAnyLineTalking())
            phone_.AudioSystem->StartRing(line->Index());
        if (phone_.AutomaticPopup) emit PopupRequested();
    }
    if (!known) line->LogText("main_ringing", number);
    line->SetState(lsRinging);
    // The state change may have run nested events: the line is looked up again.
    emit phone_.Notifier.ContextHintRequested(QStringLiteral("incoming calls"));
    line = lines_.FindLineByCall(callId);
    if (line == nullptr) return;
    if (known) line->LogText("main_ringing", number);
}

void TCallEventHandlers::OnCallRinging(int callId) {
    TPhoneLine* line = LineOf(callId, "CallRingingCbk");
    if (line == nullptr) return;
    line->SetState(lsRingingOut);
    emit phone_.Notifier.ContextHintRequested(QStringLiteral("outgoing calls"));
    if ((line = lines_.FindLineByCall(callId)) != nullptr) line->LogText("main_ringing_out");
}

void TCallEventHandlers::OnEarlyMedia(int callId) {
    TPhoneLine* line = LineOf(callId, "EarlyMediaCbk");
    if (line == nullptr) return;
    line->SetState(lsEarlyMedia);
    phone_.AudioSystem->StopRing(line->Index());
    phone_.AudioSystem->StopRingback(line->Index());
    line->LogText("main_active");
}

void TCallEventHandlers::OnCallAccept(int callId, int, int) {
    TPhoneLine* line = LineOf(callId, "CallAcceptCbk");
    if (line == nullptr) return;
    if (line->Forwarded) {
        line->LogText("main_forwarded", phone_.ForwardTarget);
    } else {
        line->LogText("main_answered");
    }
    // The engine's third value tells who answered, not reliably which tone plays: an
    // answered line needs neither.
    phone_.AudioSystem->StopRing(line->Index());
    phone_.AudioSystem->StopRingback(line->Index());
    line->SetState(lsTalking);
}

void TCallEventHandlers::OnCallCodecNegotiated(int callId, int codec) {
    TPhoneLine* line = LineOf(callId, "CallCodecNegotiatedCbk");
    if (line == nullptr) return;
    line->Codec = codec;
    line->LogText("main_codec_negotiated", TCodecSystem::PayloadName(codec));
}

void TCallEventHandlers::OnCallHangup(int callId, int cause) {
    if (TPhoneLine* line = LineOf(callId, "CallHangupCbk")) line->HandleHangup(cause);
}

void TCallEventHandlers::OnCallReject(int callId, int cause) {
    TPhoneLine* line = LineOf(callId, "CallRejectCbk");
    if (line == nullptr) return;
    const QString text = TCauseText::Of(cause, phone_.Texts());
    line->AddHistoryEntry("main_history_rejected_call", text, 0);
    line->SetState(lsIdle);
    line->StatusText = text;
    line->LogText("main_rejected_hangupcause", text);
    line->ReleaseCall();
}

void TCallEventHandlers::OnCallFailure(int callId, int cause) {
    TPhoneLine* line = LineOf(callId, "CallFailureCbk");
    if (line == nullptr) return;
    const QString text = TCauseText::Of(cause, phone_.Texts());
    line->StatusText = text;
    line->AddHistoryEntry("main_history_failure_call", text, 0);
    line->SetState(lsIdle);
    line->LogText("main_failure_hangupcause", text);
    // A call that fails while it rings out must not leave its ringback looping.
    line->ReleaseCall();
}

void TCallEventHandlers::OnCallTransferSucceeded(int callId) {
    TPhoneLine* line = LineOf(callId, "CallTransferSucceededCbk");
    if (line == nullptr) return;
    line->LogText("main_transfer_success");
    line->HandleHangup(TPhoneLine::kLocalCause);
    line->StatusText = phone_.Texts().GetText(QStringLiteral("call_info_transfer_successful"));
}

void TCallEventHandlers::OnCallTransferFailure(int callId, int cause) {
    TPhoneLine* line = LineOf(callId, "CallTransferFailureCbk");
    if (line == nullptr) return;
    line->LogText("main_transfer_failed");
    line->StatusText =
        TTextSource::Subst(1, TCauseText::Of(cause, phone_.Texts()),
                           phone_.Texts().GetText(QStringLiteral("call_info_transfer_failed")));
}

void TCallEventHandlers::OnCallRecvDTMF(int, int digit) {
    phone_.LogSystem.Log(QStringLiteral("DTMF received :%1").arg(digit), 0);
}

void TCallEventHandlers::OnCallRecvURL(int callId, const QString& url) {
    if (TPhoneLine* line = LineOf(callId, "CallRecvURLCbk"))
        line->LogText("main_url_received", url);
}

void TCallEventHandlers::OnCallRecvText(int callId, const QString& text) {
    if (TPhoneLine* line = LineOf(callId, "CallRecvTextCbk"))
        line->LogText("main_text_received", text);
}

int TCallEventHandlers::LevelRange::Position(double level) {
    if (!std::isfinite(level)) return 0;
    if (level > kFloorLevel) {
        if (level < lowest) {
            lowest = level;
        } else if (level > highest) {
            highest = level;
        }
    } else {
        level = kFloorLevel;
    }
    const double span = (highest - lowest) / 100;
    if (span == 0) return 0;
    const long position = 100 - std::labs(std::lround(level / span));
    return static_cast<int>(std::clamp(position, 0L, 100L));
}

void TCallEventHandlers::OnCallAudioLevels(int, double input, double output) {
    const int in = input_.Position(input);
    emit LevelsChanged(in, output_.Position(output));
}

void TCallEventHandlers::OnStunPortReady(int, int, void* context) {
    // The context is only trusted as one of our own lines.
    for (int i = 0; i < TPhoneLines::kCount; ++i) {
        TPhoneLine& line = lines_.Line(i);
        if (static_cast<void*>(&line) != context) continue;
        line.LogText("main_port_resloved");
        line.Dial();
        return;
    }
}
