#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "command_line.h"
#include "json_event_writer.h"
#include "signal_pipe.h"

// One run of ringova-cli over the engine's exports: starts the engine, runs
// the command while writing every engine event to the event stream, ends
// calls cleanly on the first interrupt, and tells the exit status.
//
// The engine's callbacks carry no context pointer, so one session at a time
// receives them.
class CliSession {
  public:
    CliSession(const CommandLine& line, JsonEventWriter& events, SignalPipe& signals);
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    int Run();

    // Engine callbacks, forwarded from the C entries.
    void OnCallEvent(const std::string& name, std::int32_t call, std::optional<std::int32_t> cause,
                     const std::string& party = "");
    void OnAccept(std::int32_t call);
    void OnRegistration(const std::string& name, std::int32_t user, std::int32_t cause);
    void OnDtmf(std::int32_t call, std::uint8_t digit);
    void Emit(const std::string& name,
              std::initializer_list<std::pair<const char*, JsonEventWriter::Value>> fields) {
        events_.Write(name, fields);
    }

  private:
    using Clock = std::chrono::steady_clock;

    bool Start();
    // Input, output and ring on the first device whose name holds `part`
    // (any case); false after telling the user why not.
    bool SelectDevice(const std::string& part);
    bool AddAccount();
    // The new engine user id, or -1 after telling the user why.
    std::int32_t AddSipUser(const std::string& userName, const std::string& password,
                            const std::string& host, const std::string& domain,
                            const std::string& callerId);
    int ListDevices();
    int ListCodecs();
    int Register(bool thenUnregister);
    int PlaceCall();
    // Runs body between registering the account, if one was given, and
    // unregistering it.
    int WithRegistration(int (CliSession::*body)());
    int AnswerCalls();
    // Commands from standard input, one a line, until quit, end of input
    // or an interrupt.
    int RunInteractive();
    // false for quit.
    bool HandleInput(const std::string& text);
    void SendQueuedDtmf(Clock::time_point now);
    void Reply(const std::string& command, std::int32_t result);
    void Refuse(const std::string& command, const std::string& why);
    // Polls until a registration outcome arrives or the deadline passes;
    // false when the user interrupted.
    bool WaitForRegistration(Clock::time_point deadline);
    // How long the loops wait for a signal or input between event polls.
    int PollMs() const;
    // Runs the engine until the current call ends, --for has passed, the
    // ring time-out or the deadline passes; false when the user interrupted.
    bool Pump(std::optional<Clock::time_point> deadline);
    void EndCall();
    void StartMedia();
    int Fail(const std::string& message);

    const CommandLine& line_;
    JsonEventWriter& events_;
    SignalPipe& signals_;
    bool started_ = false;
    std::int32_t user_ = -1;
    bool hasAccount_ = false;  // calls go through a registrar
    std::int32_t call_ = -1;
    bool ended_ = false;
    bool answered_ = false;
    bool recording_ = false;
    std::int32_t cause_ = 0;
    std::string ending_;  // the event that ended the call
    std::string registration_;
    std::int32_t pending_ = -1;  // an incoming call waiting for "answer"
    std::string dtmf_;           // digits still to send
    std::string input_;          // standard input not yet ended by a newline
    Clock::time_point nextDtmf_;
    std::optional<Clock::time_point> talkUntil_;
    std::optional<Clock::time_point> ringUntil_;  // applies until the call is answered
};
