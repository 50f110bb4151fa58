// The far end of IAX2 calls in tests: a second engine process with a JACK
// dummy server of its own, whose microphone hears 440 Hz and whose speaker
// is listened to. It answers or places one IAX2 call to user alice, says
// how strong each listened-to tone is in what it heard ("heard A B ..."),
// sends digit '#', and says what else happened as lines on standard output.
//
// Arguments: jack-name iax-port far-host secret answer|dial wait|hangup
// [listened-to Hz, comma-separated; 1000,440 when left out]
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "export_events.h"
#include "jack_dummy_server.h"
#include "jack_tone_probe.h"
#include "jack_tone_source.h"
#include "peer_process.h"
#include "ringova_engine.h"

namespace {

using namespace std::chrono_literals;
using RingovaTest::PollFor;
using RingovaTest::WaitForExportEvent;

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::putchar('\n');
    std::fflush(stdout);
}

// PortAudio's ports exist only once the engine has opened its device.
template <typename Connect>
void ConnectWithin(Connect connect) {
    for (int i = 0; i < 150; ++i) {
        if (connect() != 0) return;
        std::this_thread::sleep_for(20ms);
    }
    Say("error no audio port");
}

int Run(const std::string& jack, int iaxPort, const std::string& farHost, const std::string& secret,
        bool dial, bool hangUp, const std::vector<double>& listened) {
    RingovaTest::JackDummyServer sound;
    if (!sound.Start(jack, 8000, 128)) {
        Say("error no sound server");
        return 1;
    }
    setenv("RINGOVA_SIP_ADDRESS", "127.0.0.1", 1);
    InitializeApplicationHandler();
    RingovaTest::RecordExportEvents();
    if (RingovaTest::WithoutLeakChecks([&] {
            return InitCallManager(GetCurrentApplicationHandler(), FreeUdpPort(), iaxPort);
        }) != 0) {
        Say("error engine did not start");
        return 1;
    }
    const std::int32_t bob = AddUser(1, "bob", secret.c_str(), farHost.c_str(), "", "Bob", "300");
    AddUserCodec(bob, 0);
    RingovaTest::JackToneSource microphone(sound.Name(), 440, 0.3);
    RingovaTest::JackToneProbe speaker(sound.Name(), 3s);
    Say("ready");

    std::int32_t call = -1;
    if (dial) {
        CallCreate(bob, "alice", &call);
        if (!WaitForExportEvent("CallAccept", 10s)) Say("error not answered");
    } else if (const auto created = WaitForExportEvent("CallCreated", 10s)) {
        call = created->id;
        CallAccept(call);
    } else {
        Say("error no call");
    }
    ConnectWithin([&] { return microphone.ConnectTo("^PortAudio:in_"); });
    ConnectWithin([&] { return speaker.ConnectFrom("^PortAudio:out_"); });
    PollFor(2500ms);
    std::string heard = "heard";
    for (const double frequency : listened) {
        char amplitude[16];
        std::snprintf(amplitude, sizeof amplitude, " %.3f", speaker.ToneAmplitude(frequency, 1s));
        heard += amplitude;
    }
    Say("%s", heard.c_str());
    CallSendDtmf(call, 11);
    if (const auto digit = WaitForExportEvent("CallRecvDTMF", 5s)) Say("dtmf %d", digit->value);
    if (hangUp) {
        PollFor(500ms);
        Say("hungup %d", CallHangup(call));
        PollFor(500ms);
    } else if (const auto hangup = WaitForExportEvent("CallHangup", 15s)) {
        Say("hangup %d", hangup->value);
    }
    DestroyCallManager();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr,
                     "usage: %s jack-name iax-port far-host secret answer|dial wait|hangup "
                     "[Hz,...]\n",
                     argv[0]);
        return 2;
    }
    std::vector<double> listened;
    std::istringstream list(argc == 8 ? argv[7] : "1000,440");
    for (std::string frequency; std::getline(list, frequency, ',');) {
        listened.push_back(std::atof(frequency.c_str()));
    }
    return Run(argv[1], std::atoi(argv[2]), argv[3], argv[4], std::string(argv[5]) == "dial",
               std::string(argv[6]) == "hangup", listened);
}
