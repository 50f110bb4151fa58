#include "incoming_call_reactions.h"

#include "incoming_call_reaction_form.h"

TIncomingCallReactions::TIncomingCallReactions(TSkinnedPhoneVariables& vars, TPhoneLines& lines,
                                               QObject* parent)
    : QObject(parent), lines_(lines) {
    for (int i = 0; i < TPhoneLines::kCount; ++i) {
        dialogs_[static_cast<size_t>(i)] = std::make_unique<TIncomingCallReactionF>(vars);
        TPhoneLine& line = lines_.Line(i);
        connect(&line, &TPhoneLine::ReactionWanted, this, [this, &line] { Ask(line); });
        connect(&line, &TPhoneLine::ReactionWithdrawn, this, [this, i] {
            TIncomingCallReactionF& dialog = Dialog(i);
            if (dialog.isVisible()) dialog.done(TIncomingCallReactionF::mrIgnore);
        });
    }
}

TIncomingCallReactions::~TIncomingCallReactions() = default;

TIncomingCallReactionF& TIncomingCallReactions::Dialog(int lineIndex) const {
    return *dialogs_.at(static_cast<size_t>(lineIndex));
}

void TIncomingCallReactions::Ask(TPhoneLine& line) {
    TIncomingCallReactionF& dialog = Dialog(line.Index());
    if (dialog.isVisible()) return;
    const int callId = line.CallId;
    const int result = dialog.Ask(line.RemoteNumber);
    TPhoneLine* ringing = lines_.FindLineByCall(callId);
    if (ringing == nullptr || (ringing->State() != lsRinging && ringing->State() != lsEarlyMedia)) {
        return;
    }
    if (result == TIncomingCallReactionF::mrAccept) {
        lines_.SelectLine(*ringing);
        ringing->Accept();
    } else if (result == TIncomingCallReactionF::mrReject) {
        ringing->Hangup();
    }
}
