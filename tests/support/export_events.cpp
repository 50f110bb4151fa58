#include "export_events.h"

#include <fstream>
#include <thread>

#include "ringova_engine.h"

namespace RingovaTest {
namespace {

std::vector<ExportEvent> events;
std::size_t consumed = 0;

void Add(const char* what, std::int32_t id, std::int32_t value) {
    events.push_back({what, id, value});
}

}  // namespace

void RecordExportEvents() {
    SetCallCreatedCbk(
        [](std::int32_t, std::int32_t call, const char*) { Add("CallCreated", call, 0); });
    SetCallAcceptCbk([](std::int32_t call, std::int32_t, std::int32_t farEnd) {
        Add("CallAccept", call, farEnd);
    });
    SetCallHangupCbk([](std::int32_t call, std::int32_t cause) { Add("CallHangup", call, cause); });
    SetCallFailureCbk(
        [](std::int32_t call, std::int32_t cause) { Add("CallFailure", call, cause); });
    SetCallRecvDTMFCbk(
        [](std::int32_t call, std::uint8_t digit) { Add("CallRecvDTMF", call, digit); });
    SetCallLeftConference([](std::int32_t conference, std::int32_t call) {
        Add("CallLeftConference", call, conference);
    });
}

std::optional<ExportEvent> WaitForExportEvent(const std::string& what,
                                              std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        PollEvents();
        for (; consumed < events.size(); ++consumed) {
            if (events[consumed].what == what) return events[consumed++];
        }
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void PollFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        PollEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<std::string> WaitForLogLine(const std::string& logPath, const std::string& word,
                                          std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::ifstream log(logPath);
        for (std::string line; std::getline(log, line);) {
            if (line.rfind(word, 0) == 0) return line;
        }
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        PollFor(std::chrono::milliseconds(20));
    }
}

}  // namespace RingovaTest
