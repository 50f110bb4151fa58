#pragma once

class TLogSystem;
class TTextSource;

// Base of the client's subsystems (audio, codecs, accounts): each reaches the texts
// through the text source and reports through the log. Neither is owned.
// UI thread only.
class TSystemBase {
  public:
    explicit TSystemBase(TLogSystem* log) : log_(log) {}
    virtual ~TSystemBase() = default;
    TSystemBase(const TSystemBase&) = delete;
    TSystemBase& operator=(const TSystemBase&) = delete;

    void SetTexts(const TTextSource* texts) { texts_ = texts; }

  protected:
    const TTextSource* texts_ = nullptr;
    TLogSystem* log_;
};
