// ringova-cli: places, answers and registers from a shell, over the engine's
// exports only, with the engine's events as JSON lines on standard output.
#include <cstdio>
#include <exception>
#include <string>
#include <variant>
#include <vector>

#include "cli_session.h"
#include "command_line.h"
#include "exit_status.h"

namespace {

const char kUsage[] = R"(usage: ringova-cli COMMAND [OPTIONS]

Commands:
  call URI [--for DURATION] [--timeout DURATION] [--record FILE] [--dtmf DIGITS]
      dial URI (sip:user@host[:port]); without --for, talk until the far end
      hangs up or Ctrl-C; --timeout: how long it may ring (default 60s)
  answer [--auto] [--for DURATION] [--timeout DURATION] [--record FILE]
      answer the next incoming call; --auto keeps answering every call until
      Ctrl-C; --timeout: how long to wait for a call (default 60s)
  register --account URI --password-file FILE
  unregister --account URI --password-file FILE
      register with the account's registrar (and remove the binding again)
  interactive [--record FILE]
      commands on standard input, one a line: dial URI, answer, hangup, hold,
      unhold, dtmf DIGITS, transfer (not available yet), quit; each answers
      with a "reply" (the engine's result code) or an "error" event
  devices
      list the sound devices

Common options:
  --account sip:user@host[:port]  account to use (host is its proxy/registrar)
  --password-file FILE            the account's password, first line of FILE
  --sip-address ADDRESS           local SIP and media address
                                  (default: $RINGOVA_SIP_ADDRESS)
  --sip-port PORT                 local SIP port (default 5060; the next free
                                  one when taken)
  --rtp-port PORT                 first local RTP port of calls (call, answer)

Durations: 30s, 500ms, 2m or plain seconds.

Standard output carries one JSON object a line per engine event, for example
  {"event":"call_hangup","call":3,"cause":16}
Messages for people go to standard error.

Ctrl-C or SIGTERM ends the calls cleanly; a second Ctrl-C exits at once.

Exit status:
  0  answered (the call took place) or the command did its work
  1  failure (engine, network, file)
  2  malformed command line
  3  busy (cause 17)
  4  rejected with another cause (the cause is in the call_reject or
     call_hangup event)
  5  no answer before the time-out
  6  registration refused or unanswered
  7  interrupted before the call was answered
)";

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = CommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "ringova-cli: %s\n", error->c_str());
        return kExitUsage;
    }
    const auto& line = std::get<CommandLine>(parsed);
    if (line.command == CommandLine::Command::Help) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    try {
        SignalPipe signals;
        JsonEventWriter events(stdout);
        CliSession session(line, events, signals);
        const int status = session.Run();
        events.Write("exit", {{"status", status}});
        return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ringova-cli: %s\n", error.what());
        return kExitFailure;
    }
}
