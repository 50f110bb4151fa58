#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "jack_dummy_server.h"

// The whole engine as the client runs it: libringova_engine through its C
// exports, bound to 127.0.0.1, with a JACK dummy server as its sound card,
// events delivered by PollEvents on the calling thread. One at a time per
// process (the exports drive one engine); every member runs on the thread
// that made it.
class ExportsEngine {
  public:
    using Clock = std::chrono::steady_clock;

    // jackName: at most 20 characters, unique in this process; empty for
    // the server the environment already names (JACK_DEFAULT_SERVER).
    // Throws std::runtime_error when the sound server or the engine does not
    // start.
    explicit ExportsEngine(const std::string& jackName);
    ~ExportsEngine();
    ExportsEngine(const ExportsEngine&) = delete;
    ExportsEngine& operator=(const ExportsEngine&) = delete;

    // A SIP user that offers PCMU and telephone-event, with the callee at
    // 127.0.0.1:calleePort as its outbound proxy, so its INVITEs go there.
    std::int32_t AddCaller(std::uint16_t calleePort);

    // Polls every millisecond until the call is answered and answers when
    // the CallAccept callback ran; nothing when the call ended or the
    // timeout passed first.
    std::optional<Clock::time_point> WaitForAnswer(std::int32_t call,
                                                   std::chrono::milliseconds timeout);

    // Delivers events every `period` for `span`, as the client's poll timer does.
    void PollFor(std::chrono::milliseconds span, std::chrono::milliseconds period);

  private:
    RingovaTest::JackDummyServer sound_;
};
