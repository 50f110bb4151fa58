// A user agent process on the engine's exports, run by ua_side_by_side_bench
// next to baresip: it starts the engine and dials at once, as a user who
// opens the phone to make a call, keeps the call until the far end hangs up,
// then idles until SIGTERM, delivering events every 50 ms as the client's
// timer does. Its sound card is the JACK server JACK_DEFAULT_SERVER names.
//
// Usage: engine_call_ua CALLEE_PORT RTP_PORT
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "exports_engine.h"
#include "ringova_engine.h"

namespace {

volatile std::sig_atomic_t stopping = 0;

void Stop(int) {
    stopping = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: engine_call_ua CALLEE_PORT RTP_PORT\n");
        return 2;
    }
    std::signal(SIGTERM, Stop);
    try {
        const auto calleePort = static_cast<std::uint16_t>(std::stoi(argv[1]));
        ExportsEngine engine("");
        SetRTPAudioPort(std::stoi(argv[2]));
        std::int32_t call = -1;
        if (CallCreate(engine.AddCaller(calleePort), "bob", &call) != 0) {
            std::fprintf(stderr, "CallCreate failed\n");
            return 1;
        }
        while (stopping == 0)
            engine.PollFor(std::chrono::milliseconds(50), std::chrono::milliseconds(50));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
