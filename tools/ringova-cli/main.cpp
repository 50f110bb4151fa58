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
  call URI [--for DURATION] [--timeout DURATION] [--play FILE] [--record FILE]
           [--dtmf DIGITS]
      dial URI (sip:user@host[:port]); without --for, talk until the far end
      hangs up or Ctrl-C; --timeout: how long it may ring (default 60s)
  answer [--auto] [--for DURATION] [--timeout DURATION] [--play FILE]
         [--record FILE]
      answer the next incoming call; --auto keeps answering every call until
      Ctrl-C; --timeout: how long to wait for a call (default 60s)
  register [NAME]
  unregister [NAME]
      register with the account's registrar (and remove the binding again)
  interactive [--play FILE] [--record FILE]
      commands on standard input, one a line: dial URI, answer, hangup, hold,
      unhold, dtmf DIGITS, transfer (not available yet), quit; each answers
      with a "reply" (the engine's result code) or an "error" event
  devices
      list the sound devices; the last is the null device
  codecs
      list the codecs calls can offer, with their order in the offer

Accounts (without one, calls go straight to the host they name):
  --account NAME                  an account of the configuration file
  --config FILE                   the configuration file (default: the
                                  user's data directory, $RINGOVA_HOME or
                                  ~/.config/ringova/ringova2.conf); alone,
                                  its default account
  --account sip:user@host[:port]  an account given here (host is its
  --password-file FILE            proxy/registrar), with its password on the
                                  first line of FILE

Common options:
  --sip-address ADDRESS           local SIP and media address
                                  (default: $RINGOVA_SIP_ADDRESS)
  --sip-port PORT                 local SIP port (default 5060; the next free
                                  one when taken)
  --rtp-port PORT                 first local RTP port of calls
  --codecs LIST                   codecs to offer, in order, for example
                                  g729,pcmu (telephone-event is added)
  --device NAME                   the sound device whose name holds NAME;
                                  without a sound card the null device
  --play FILE                     send FILE (16-bit PCM WAV) into the call,
                                  through the null device; silence after it
  --record FILE                   record the call, both ways, into FILE

The null device runs without any sound card or audio server: it captures
from $RINGOVA_NULL_CAPTURE (a WAV file; what --play sets) or silence, and
plays into $RINGOVA_NULL_PLAYBACK (a WAV file) or nowhere; on it, ringova-cli
loads no sound library.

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
