#pragma once

#include <QObject>

#include "client_event_handlers.h"

class TCorvaneVoipLibrary;
class TPhoneLine;
class TPhoneLines;

// The client's handling of the engine's events, the call events included: each call
// event finds its line again by call id (a dialog opened by an earlier handler may have
// run nested events meanwhile) and drives the line's state, tones and log. Events for a
// call no line holds are logged and dropped. UI thread only; everything given must
// outlive the handlers.
class TCallEventHandlers : public QObject, public TClientEventHandlers {
    Q_OBJECT
  public:
    TCallEventHandlers(TGlobalPhoneVariables& vars, const TCorvaneVoipLibrary& engine,
                       TPhoneLines& lines);

    void OnCallCreate(int userId, int callId, const QString& number) override;
    void OnCallCreated(int userId, int callId, const QString& number) override;
    void OnUnknownCall(int callId, const QString& number) override;
    void OnCallRinging(int callId) override;
    void OnEarlyMedia(int callId) override;
    void OnCallAccept(int callId, int codec, int sameCodec) override;
    void OnCallCodecNegotiated(int callId, int codec) override;
    void OnCallHangup(int callId, int cause) override;
    void OnCallReject(int callId, int cause) override;
    void OnCallFailure(int callId, int cause) override;
    void OnCallTransferSucceeded(int callId) override;
    void OnCallTransferFailure(int callId, int cause) override;
    void OnCallRecvDTMF(int callId, int digit) override;
    void OnCallRecvURL(int callId, const QString& url) override;
    void OnCallRecvText(int callId, const QString& text) override;
    void OnCallAudioLevels(int callId, double input, double output) override;
    void OnStunPortReady(int userId, int callId, void* context) override;

  signals:
    // The window should come up (automatic pop-up on an incoming call).
    void PopupRequested();
    // Meter positions 0..100 for the input and output level bars.
    void LevelsChanged(int input, int output);

  private:
    // The line of the call; logs "No line found (<callback>)" at the debug level when none.
    TPhoneLine* LineOf(int callId, const char* callback) const;
    void TakeIncomingCall(int userId, int callId, const QString& number, bool known);

    TGlobalPhoneVariables& phone_;
    const TCorvaneVoipLibrary& engine_;
    TPhoneLines& lines_;
    struct LevelRange {
        double lowest = 0;
        double highest = 0;
        int Position(double level);
    };
    LevelRange input_, output_;
};
