#pragma once

class TCorvaneVoipLibrary;
class TEngineEventSink;

// Registers the client's 29 callbacks with the engine, in the order the engine expects
// them, each forwarding to one sink. The engine's callbacks carry no context, so there is
// one sink per process; Detach before the sink dies. UI thread only.
class TEngineCallbacks {
  public:
    static void Register(const TCorvaneVoipLibrary& library, TEngineEventSink* sink);
    static void Detach();
};
