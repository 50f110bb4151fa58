#include "alsa_error_log.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>

#include "engine_log.h"

namespace CrvMedia {
namespace {

void WriteAlsaError(const char* file, int line, const char* function, int error, const char* format,
                    ...) {
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    if (error != 0) {
        EngineLog::Write("ALSA %s:%d (%s): %s: %s\n", file, line, function, message,
                         snd_strerror(error));
    } else {
        EngineLog::Write("ALSA %s:%d (%s): %s\n", file, line, function, message);
    }
}

}  // namespace

void RouteAlsaErrorsToEngineLog() {
    snd_lib_error_set_handler(WriteAlsaError);
}

}  // namespace CrvMedia
