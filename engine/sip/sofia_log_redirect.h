#pragma once

// Routes sofia-sip's own logging (every module's su_log) into the engine log.
// Attach and Detach run on the client's thread while no SIP stack runs.
class SofiaLogRedirect {
  public:
    // Signalling actions and progress, without per-function tracing.
    static constexpr unsigned kDebugLevel = 5;

    static void Attach(unsigned level = kDebugLevel);
    static void Detach();
};
