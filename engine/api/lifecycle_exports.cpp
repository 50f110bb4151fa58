// Start, stop, version texts, the default callback tables and event polling.

#include "application_handlers.h"
#include "callback_table.h"
#include "engine_state.h"
#include "export_guard.h"
#include "production_engine_factory.h"
#include "ringova_engine.h"

namespace {

bool isPort(std::int32_t port) {
    return port >= 0 && port <= 0xFFFF;
}

}  // namespace

extern "C" {

int32_t InitCallManager(RingovaEventHandler* handler, int32_t sipPort, int32_t iaxPort) noexcept {
    return GuardedExport(Result::NotAvailable, [&] {
        EngineState& engine = ProcessEngine();
        if (engine.initialised()) {
            return Result::NotAvailable;
        }
        // Only the engine's own handler object can stand behind this opaque
        // pointer; anything else would be called through as if it were one.
        auto* handlers = &ApplicationHandlers::process();
        if (reinterpret_cast<RingovaEventHandler*>(handlers) != handler || !isPort(sipPort) ||
            !isPort(iaxPort)) {
            return Result::InvalidArgument;
        }
        return engine.init(*handlers, static_cast<std::uint16_t>(sipPort),
                           static_cast<std::uint16_t>(iaxPort));
    });
}

int32_t DestroyCallManager(void) noexcept {
    return GuardedExport(Result::NotAvailable, [] { return ProcessEngine().destroy(); });
}

const char* GetLibraryVersion(void) noexcept {
    return "226";
}

const char* GetLibraryDate(void) noexcept {
    return "Library last commit date : 2007/03/29 19:17:47";
}

void InitializeApplicationHandler(void) noexcept {
    CallbackTable::process().clear();
}

void InitializeToDefaultHandler(void) noexcept {
    CallbackTable::process().setDefaults();
}

RingovaEventHandler* GetCurrentApplicationHandler(void) noexcept {
    return reinterpret_cast<RingovaEventHandler*>(&ApplicationHandlers::process());
}

void PollEvents(void) noexcept {
    Guarded([] { ProcessEngine().pollEvents(); });
}

}  // extern "C"
