// The older single-server STUN interface. Servers are now objects of their
// own (AddStunServer and the calls after it); these names stay exported for
// callers bound to them and do nothing.

#include "export_guard.h"
#include "ringova_engine.h"

extern "C" {

int32_t SetSTUNServer(const char*) noexcept {
    return CValue(Result::NotAvailable);
}

int32_t StartUsingSTUN(void) noexcept {
    return CValue(Result::NotAvailable);
}

int32_t StopUsingSTUN(void) noexcept {
    return CValue(Result::NotAvailable);
}

void SetSTUNPort(int32_t) noexcept {}

void SetDefaultSTUNPeriod(int32_t) noexcept {}

}  // extern "C"
