#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "baresip_peer.h"
#include "jack_dummy_server.h"
#include "peer_process.h"
#include "ringova_engine.h"
#include "tone_analysis.h"
#include "wave_file.h"

// The engine driven through its exports against baresip peers, as a client
// would drive it: started on 127.0.0.1 only, polled while the call talks.
// For one test thread at a time.
namespace ExportsSession {

// Starts the engine (callbacks registered before) on a free SIP port with
// SIP, SDP and RTP on 127.0.0.1 only, and IAX2 on iaxPort (0: the default
// port); answers InitCallManager's code.
inline int32_t Start(const char* sessionName, int32_t iaxPort = 0) {
    // Never the machine's external address, also when run by hand.
    setenv("RINGOVA_SIP_ADDRESS", "127.0.0.1", 1);
    const int32_t sipPort = FreeUdpPort();
    const int32_t started = RingovaTest::WithoutLeakChecks(
        [&] { return InitCallManager(GetCurrentApplicationHandler(), sipPort, iaxPort); });
    if (started != 0) return started;
    SetRTPUsername("ringova");
    SetRTPSessionName(sessionName);
    SetRTPOriginAddress(0x7f000001);
    SetRTPConnectionAddress(0x7f000001);
    SetRTPAudioPort(FreeUdpPort() & ~1);
    return 0;
}

// Lets the calls run for `span`, delivering their events meanwhile.
inline void Talk(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        PollEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// PortAudio's ports exist only while the engine has its device open, which
// may wait for the media: retries connect until it connects a port.
template <typename Connect>
bool ConnectWithin(Connect connect, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (connect() == 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The peer's recording of its latest call in full scale, once the call's
// end has closed it (only then does its header carry the sizes); empty when
// it did not complete.
inline std::vector<float> Recording(const BaresipPeer& peer) {
    RingovaTest::WaveFile wave;
    for (int i = 0; i < 100; ++i) {
        wave = RingovaTest::WaveFile::Load(peer.ReceivedAudioPath());
        if (wave.ValidPcmHeader(8000)) return RingovaTest::ToFullScale(wave.Samples());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

}  // namespace ExportsSession
