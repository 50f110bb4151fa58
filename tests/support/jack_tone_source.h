#pragma once

#include <string>

#include "jack_client.h"

namespace RingovaTest {

// A JACK client that plays a steady sine into the input ports it is
// connected to: what a microphone would capture, for a program that records
// from a JACK server. Any thread may create, connect and destroy it.
class JackToneSource {
  public:
    // amplitude: peak, in full scale (0..1). Throws when the server cannot be
    // reached.
    JackToneSource(const std::string& server, double frequency, double amplitude,
                   const std::string& name = "ringova-tone");

    // Feeds every input port matching `pattern` (e.g. "^PortAudio:in_");
    // answers how many are fed.
    int ConnectTo(const std::string& pattern) { return client_.Connect(pattern); }

  private:
    double step_;
    double amplitude_;
    double phase_ = 0;
    JackClient client_;
};

}  // namespace RingovaTest
