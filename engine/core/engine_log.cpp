#include "engine_log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

std::mutex logMutex;
std::FILE* logFile = nullptr;

}  // namespace

bool EngineLog::Open(const std::string& path, const std::string& applicationName) {
    {
        std::lock_guard lock(logMutex);
        if (logFile) std::fclose(logFile);
        logFile = std::fopen(path.c_str(), "a");
        if (!logFile) return false;
    }
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::gmtime(&now));
    Write("%s: log opened %s UTC\n", applicationName.c_str(), stamp);
    return true;
}

void EngineLog::Close() {
    std::lock_guard lock(logMutex);
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
}

void EngineLog::Write(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteV(format, arguments);
    va_end(arguments);
}

void EngineLog::WriteV(const char* format, va_list arguments) {
    std::lock_guard lock(logMutex);
    if (!logFile) return;
    std::vfprintf(logFile, format, arguments);
    std::fflush(logFile);
}
