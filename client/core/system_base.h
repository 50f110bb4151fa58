#pragma once

class TCvSkinDataParser;
class TLogSystem;

// Base of the client's subsystems (audio, codecs, accounts): each reaches the texts
// through the skin parser and reports through the log. Neither is owned.
// UI thread only.
class TSystemBase {
  public:
    explicit TSystemBase(TLogSystem* log) : log_(log) {}
    virtual ~TSystemBase() = default;
    TSystemBase(const TSystemBase&) = delete;
    TSystemBase& operator=(const TSystemBase&) = delete;

    void SetSkinParser(TCvSkinDataParser* parser) { skin_ = parser; }

  protected:
    TCvSkinDataParser* skin_ = nullptr;
    TLogSystem* log_;
};
