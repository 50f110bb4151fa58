#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

#include "account.h"

class TCorvaneVoipLibrary;
class TGlobalPhoneVariables;

enum LineState : uint8_t {
    lsIdle,
    lsResolvingPort,  // an outgoing call waits for its STUN-mapped port
    lsRinging,        // incoming, ringing here
    lsEarlyMedia,
    lsTalking,
    lsRingingOut,  // outgoing, the other side rings
    lsDialing,     // outgoing, created, no answer yet
};

// How a line's button looks.
enum class TLineLook { Normal, Ringing, Selected, Talking, Conference };

// One of the six phone lines: at most one engine call, its state machine, and the
// operations the window and the engine's events drive. The line speaks to the engine
// directly and tells the window what changed through its signals. UI thread only; the
// engine and the shared state must outlive the line.
class TPhoneLine : public QObject {
    Q_OBJECT
  public:
    static constexpr int kNoCallId = -1;
    // The cause a call ended here is reported with.
    static constexpr int kLocalCause = 200;

    TPhoneLine(int index, const TCorvaneVoipLibrary& engine, TGlobalPhoneVariables& vars);
    ~TPhoneLine() override;

    int Index() const { return index_; }
    LineState State() const { return state_; }
    // Stores the state (StateChanged when it differs) and runs its entry actions, which
    // run again when the state is the same.
    void SetState(LineState state);

    // Dials the shared dial string through account (the default account when null), or
    // answers a ringing call. Also continues a call whose port became ready.
    void Dial(TAccount* account = nullptr);
    void Accept();
    // Ends the call here; the line is idle again at once.
    void Hangup();
    // digit 0..15. During a call: sent as a telephone event with its key tone. Otherwise,
    // when toDialBox, typed into the dial box.
    void SendDtmf(int digit, bool toDialBox);
    void ToggleHold();
    // Becoming the current line resumes its call; ceasing to be it holds the call.
    void SetActive(bool active, TPhoneLine* other);
    TLineLook Look() const;
    void CheckForwarding();
    void CheckAutoAnswer();

    // What the engine's hang-up does to the line: status text, idle, missed-call count,
    // tones off, log, no call. Also what a local hang-up runs with kLocalCause.
    void HandleHangup(int cause);
    // The call is gone: this line's tones stop and it holds no call id any more.
    void ReleaseCall();
    // Hands the talking call to target. A refusal leaves the call as it was and shows the
    // failure in the status text and the log; false then.
    bool TransferTo(const QString& target);
    // Leaves the call's entry in the history: the event's text by key, the other party,
    // this line's number and the call's start.
    void AddHistoryEntry(const char* eventKey, const QString& cause, qint64 durationMs) const;
    // Logs the language text of key with "%1" this line's number and "%2" second.
    void LogText(const char* key, const QString& second = QString()) const;
    // Milliseconds since StartTime.
    qint64 Elapsed() const;

    // A dial string "SIP:user:password@host/number@context" or "IAX:..." (prefix in any
    // case, spaces anywhere, every part but the host optional) names a one-call account.
    // Removes the spaces from dialString and leaves the number part in it when it has
    // such a prefix; null otherwise.
    static std::unique_ptr<TAccount> ParseInlineAccount(QString& dialString,
                                                        const TTextSource* texts, TLogSystem* log);

    std::unique_ptr<TAccount> InlineAccount;
    bool OutputMuted = false;
    bool InputMuted = false;
    bool Incoming = false;
    QDateTime StartTime;
    qint64 RingDuration = 0;  // milliseconds
    qint64 TalkDuration = 0;  // milliseconds
    bool Held = false;
    QString RemoteNumber;
    bool NoRingback = false;
    bool Forwarded = false;
    int CallId = kNoCallId;
    int Codec = -1;
    TAccount* Account = nullptr;
    QString StatusText;
    bool Active = false;

  signals:
    void StateChanged();
    // The button's look or hint may have changed.
    void LookChanged();
    // A dial string was dialled: it goes to the top of the dial box's list.
    void DialStringUsed(const QString& dialString);
    // A key pressed without a call goes into the dial box.
    void DigitTyped(QChar digit);
    // The line wants to become the current line (answered by a rule).
    void SelectRequested();
    // The user is to choose what happens to the call that just started ringing: accept,
    // reject or let it ring. A receiver may ask modally; events keep arriving meanwhile.
    void ReactionWanted();
    // The call stopped ringing (answered, ended, or answered by a rule): any question
    // about it is void.
    void ReactionWithdrawn();

  private:
    bool AsksForReaction() const;
    void ResetForCall();
    void ApplyEarlyMediaMute(bool muted);
    bool InConference() const;
    void DropInlineAccount();
    void AddHistoryEntry(const char* eventKey, const QString& cause, qint64 durationMs,
                         const QString& party, const QDateTime& start) const;
    QString Text(const char* key) const;

    int index_;
    const TCorvaneVoipLibrary& engine_;
    TGlobalPhoneVariables& vars_;
    LineState state_ = lsIdle;
};
