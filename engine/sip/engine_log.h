#pragma once

#include <string>

// The engine log "logfile.txt": sofia-sip's own logging (every module's
// su_log) is routed into it, and the engine's components write their lines
// through Write. Open and Close run on the client's thread while no stack
// runs; Write may be called from any thread.
class EngineLog {
  public:
    // Signalling actions and progress, without per-function tracing.
    static constexpr unsigned kDebugLevel = 5;

    // Appends to `path`; answers false when the file cannot be opened (the
    // library then keeps logging to its default, standard error).
    static bool Open(const std::string& path, const std::string& applicationName,
                     unsigned level = kDebugLevel);
    static void Close();

    static void Write(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
