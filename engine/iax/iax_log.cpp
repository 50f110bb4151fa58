#include "iax_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace Iax {

namespace {
std::atomic<LogSink> logSink{nullptr};
}

void SetLogSink(LogSink sink) {
    logSink = sink;
}

void Log(const char* format, ...) {
    const LogSink sink = logSink;
    if (!sink) return;
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    sink(line);
}

}  // namespace Iax
