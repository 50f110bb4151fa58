#pragma once

#include "engine_event_sink.h"

class TGlobalPhoneVariables;

// What the client does with the engine's events. Registration and diagnostic events are
// handled here; each handler finds its account again by user id, since a nested event
// loop may have changed the list meanwhile. UI thread only; the shared state must outlive
// this object.
class TClientEventHandlers : public TEngineEventSink {
  public:
    explicit TClientEventHandlers(TGlobalPhoneVariables& vars) : vars_(vars) {}

    void OnUserRegistered(int userId, const QString& text, int newMessages,
                          int oldMessages) override;
    void OnUserUnregistered(int userId) override;
    void OnUserRegistrationFailure(int userId, int registering, int cause) override;
    void OnStunNetworkDiscovered(int serverId, int type) override;
    void OnDebugLog(const QString& text) override;

  private:
    QString Text(const char* key) const;

    TGlobalPhoneVariables& vars_;
};
