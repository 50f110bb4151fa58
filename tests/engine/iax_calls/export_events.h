#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace IaxCallsTest {

// The engine's call events as a program using its exports sees them: the
// callbacks carry no context, so one list per process keeps them.
struct ExportEvent {
    std::string what;
    std::int32_t id;
    std::int32_t value;
};

// Registers the callbacks that fill the list (after
// InitializeApplicationHandler).
void RecordExportEvents();
// Polls the engine until the next not yet returned event named `what`.
std::optional<ExportEvent> WaitForExportEvent(const std::string& what,
                                              std::chrono::milliseconds limit);
// Polls the engine for a while.
void PollFor(std::chrono::milliseconds span);

}  // namespace IaxCallsTest
