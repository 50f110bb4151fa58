#pragma once

// Where the protocol layer's log lines go. The layer sits below the engine's
// log, so its owner installs a sink; without one the lines are dropped. Set
// the sink before the layer runs; Log may then be called from any thread.
namespace Iax {

using LogSink = void (*)(const char* line);

void SetLogSink(LogSink sink);
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Iax
