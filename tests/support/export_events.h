#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace RingovaTest {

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
// Polls the engine until a peer's log (its standard output) has a line that
// starts with `word`: the first such line, or nothing after `limit`.
std::optional<std::string> WaitForLogLine(const std::string& logPath, const std::string& word,
                                          std::chrono::milliseconds limit);

}  // namespace RingovaTest
