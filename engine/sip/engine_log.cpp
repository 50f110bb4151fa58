#include "engine_log.h"

#include <sofia-sip/su_log.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

// Module logs of sofia-sip that its public headers do not declare.
extern "C" {
extern su_log_t nua_log[], nta_log[], tport_log[], soa_log[], nea_log[], iptsec_log[],
    sresolv_log[], stun_log[];
}

namespace {

std::mutex logMutex;
std::FILE* logFile = nullptr;

su_log_t* const kModuleLogs[] = {su_log_default, nua_log,    nta_log,     tport_log, soa_log,
                                 nea_log,        iptsec_log, sresolv_log, stun_log};

__attribute__((format(printf, 2, 0))) void WriteToFile(void*, char const* format,
                                                       va_list arguments) {
    std::lock_guard lock(logMutex);
    if (!logFile) return;
    std::vfprintf(logFile, format, arguments);
    std::fflush(logFile);
}

}  // namespace

bool EngineLog::Open(const std::string& path, const std::string& applicationName, unsigned level) {
    {
        std::lock_guard lock(logMutex);
        if (logFile) std::fclose(logFile);
        logFile = std::fopen(path.c_str(), "a");
        if (!logFile) return false;
    }
    for (su_log_t* log : kModuleLogs) {
        su_log_redirect(log, WriteToFile, nullptr);
        su_log_set_level(log, level);
    }
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::gmtime(&now));
    Write("%s: log opened %s UTC\n", applicationName.c_str(), stamp);
    return true;
}

void EngineLog::Close() {
    for (su_log_t* log : kModuleLogs) su_log_redirect(log, nullptr, nullptr);
    std::lock_guard lock(logMutex);
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
}

void EngineLog::Write(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteToFile(nullptr, format, arguments);
    va_end(arguments);
}
