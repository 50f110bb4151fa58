// An engine library that lacks one export: every name the client binds is defined, as a
// function that does nothing, except PollEvents.
#include "engine_entry_names.h"

#define PollEvents PollEventsIsMissing
#define RINGOVA_STUB_ENTRY(name) \
    extern "C" __attribute__((visibility("default"))) void name() {}
RINGOVA_ENGINE_ENTRIES(RINGOVA_STUB_ENTRY)
