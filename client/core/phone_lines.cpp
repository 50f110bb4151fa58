#include "phone_lines.h"

TPhoneLines::TPhoneLines(const TCorvaneVoipLibrary& engine, TGlobalPhoneVariables& vars) {
    for (int i = 0; i < kCount; ++i) {
        lines_[static_cast<size_t>(i)] = std::make_unique<TPhoneLine>(i, engine, vars);
        TPhoneLine* line = lines_[static_cast<size_t>(i)].get();
        connect(line, &TPhoneLine::SelectRequested, this, [this, line] { SelectLine(*line); });
    }
    current_ = lines_[0].get();
    current_->Active = true;
}

TPhoneLines::~TPhoneLines() = default;

TPhoneLine* TPhoneLines::FindFreeLine() const {
    for (const auto& line : lines_) {
        if (line->State() == lsIdle) return line.get();
    }
    return nullptr;
}

TPhoneLine* TPhoneLines::FindLineByCall(int callId) const {
    if (callId == TPhoneLine::kNoCallId) return nullptr;
    for (const auto& line : lines_) {
        if (line->CallId == callId) return line.get();
    }
    return nullptr;
}

bool TPhoneLines::IsAnyLineTalking() const {
    for (const auto& line : lines_) {
        if (line->State() == lsEarlyMedia || line->State() == lsTalking) return true;
    }
    return false;
}

void TPhoneLines::SelectLine(TPhoneLine& line) {
    TPhoneLine* old = current_;
    if (old == &line) return;
    old->SetActive(false, &line);
    current_ = &line;
    line.SetActive(true, old);
    emit CurrentLineChanged();
}
