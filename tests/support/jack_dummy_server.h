#pragma once

#include <string>

extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace RingovaTest {

// Runs body with leak checking off for the allocations of this thread.
// Pa_Initialize leaves allocations of ALSA modules behind that it unloads
// again, so their stacks end in an unknown module that no suppression can
// name. Wrap only the call that initialises PortAudio.
template <typename Body>
auto WithoutLeakChecks(Body&& body) {
    struct Scope {
        Scope() {
            if (__lsan_disable != nullptr) __lsan_disable();
        }
        ~Scope() {
            if (__lsan_enable != nullptr) __lsan_enable();
        }
    } scope;
    return body();
}

// A JACK server on the dummy driver: an exact audio clock without a sound
// card, two capture and two playback ports. Start also points PortAudio at
// it, so that the next Pa_Initialize finds JACK as the default host API with
// one device "system"; call it before the code under test initialises
// PortAudio.
//
// jackd runs as a direct child, killed when the thread that started it ends
// (so also when the test crashes), and is stopped by its PID. Its output
// goes to /tmp/jack-dummy-NAME.log.
class JackDummyServer {
  public:
    JackDummyServer() = default;
    JackDummyServer(const JackDummyServer&) = delete;
    JackDummyServer& operator=(const JackDummyServer&) = delete;
    ~JackDummyServer() { Stop(); }

    // name: 1 to 20 of A-Za-z0-9._-, unique per test process. Returns once
    // clients can connect; false when the server did not come up in 10 s.
    bool Start(const std::string& name, int rate, int period);
    void Stop();
    const std::string& Name() const { return name_; }

    // Points PortAudio at a server that does not exist: no device at all.
    static void UseNoServer();

  private:
    std::string name_;
    long pid_ = 0;
};

}  // namespace RingovaTest
