#pragma once

#include <cstdint>
#include <utility>

#include "engine_state.h"
#include "export_guard.h"
#include "production_engine_factory.h"

// Body of a user or call export: the operation is offered to the SIP manager
// first and then to the IAX manager; an exception answers "not available".
template <typename Operation>
int32_t routed(Operation&& operation) {
    return GuardedExport(Result::NotAvailable,
                         [&] { return ProcessEngine().route(std::forward<Operation>(operation)); });
}
