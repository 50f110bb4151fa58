#include "sofia_log_redirect.h"

#include <sofia-sip/su_log.h>

#include <cstdarg>

#include "engine_log.h"

// Module logs of sofia-sip that its public headers do not declare.
extern "C" {
extern su_log_t nua_log[], nta_log[], tport_log[], soa_log[], nea_log[], iptsec_log[],
    sresolv_log[], stun_log[];
}

namespace {

su_log_t* const kModuleLogs[] = {su_log_default, nua_log,    nta_log,     tport_log, soa_log,
                                 nea_log,        iptsec_log, sresolv_log, stun_log};

__attribute__((format(printf, 2, 0))) void WriteToEngineLog(void*, char const* format,
                                                            va_list arguments) {
    EngineLog::WriteV(format, arguments);
}

}  // namespace

void SofiaLogRedirect::Attach(unsigned level) {
    for (su_log_t* log : kModuleLogs) {
        su_log_redirect(log, WriteToEngineLog, nullptr);
        su_log_set_level(log, level);
    }
}

void SofiaLogRedirect::Detach() {
    for (su_log_t* log : kModuleLogs) su_log_redirect(log, nullptr, nullptr);
}
