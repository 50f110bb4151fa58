#pragma once

#include <cstdarg>
#include <string>

// The engine log "logfile.txt". Every engine component writes its lines here,
// and the SIP layer routes its stack's own logging into it as well. Open and
// Close run on the client's thread while no engine thread runs; Write may be
// called from any thread, but never from an audio callback (it takes a lock
// and writes to a file).
class EngineLog {
  public:
    // Appends to `path`; answers false when the file cannot be opened, and
    // lines are then dropped.
    static bool Open(const std::string& path, const std::string& applicationName);
    static void Close();

    static void Write(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void WriteV(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));
};
