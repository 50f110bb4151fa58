#pragma once

#include <string>

namespace RingovaTest {

// A JACK server on the dummy driver (scripts/jack-dummy): an exact audio
// clock without a sound card. Start also points PortAudio at it, so that the
// next Pa_Initialize finds JACK as the default host API with one device
// "system"; call it before the code under test initialises PortAudio.
//
// The process becomes the child subreaper, so that the server, which
// outlives the script that starts it, is collected after Stop.
class JackDummyServer {
  public:
    JackDummyServer() = default;
    JackDummyServer(const JackDummyServer&) = delete;
    JackDummyServer& operator=(const JackDummyServer&) = delete;
    ~JackDummyServer() { Stop(); }

    // name: at most 20 characters, unique per test process.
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
