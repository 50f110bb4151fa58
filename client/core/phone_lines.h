#pragma once

#include <QObject>
#include <array>
#include <memory>

#include "phone_line.h"

// The six phone lines, index 0..5, and which one is current: dialling, answering,
// hanging up, hold, mute and DTMF act on the current line. Line 0 starts current. UI
// thread only; the engine and the shared state must outlive the lines.
class TPhoneLines : public QObject {
    Q_OBJECT
  public:
    static constexpr int kCount = 6;

    TPhoneLines(const TCorvaneVoipLibrary& engine, TGlobalPhoneVariables& vars);
    ~TPhoneLines() override;

    TPhoneLine& Line(int index) const { return *lines_.at(static_cast<size_t>(index)); }
    TPhoneLine& Current() const { return *current_; }
    // The first idle line in index order; null when all six are busy.
    TPhoneLine* FindFreeLine() const;
    // The line holding this engine call; null for none (and for -1).
    TPhoneLine* FindLineByCall(int callId) const;
    // Some line has early media or is talking.
    bool IsAnyLineTalking() const;
    // Makes line current: the old current line's call is held, this one's resumed.
    void SelectLine(TPhoneLine& line);

  signals:
    void CurrentLineChanged();

  private:
    std::array<std::unique_ptr<TPhoneLine>, kCount> lines_;
    TPhoneLine* current_;
};
