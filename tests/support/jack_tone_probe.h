#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "jack_client.h"

namespace RingovaTest {

// A JACK client that listens to the output ports it is connected to (what a
// loudspeaker would play) and keeps the latest `keep` of it for measuring.
// Any thread may create, connect, measure and destroy it.
class JackToneProbe {
  public:
    // Throws when the server cannot be reached.
    JackToneProbe(const std::string& server, std::chrono::milliseconds keep,
                  const std::string& name = "ringova-probe");

    // Listens to every output port matching `pattern` (e.g.
    // "^PortAudio:out_"); answers how many it listens to.
    int ConnectFrom(const std::string& pattern) { return client_.Connect(pattern); }

    // The latest `span` of audio (at most `keep`), oldest first, full scale.
    std::vector<float> Recent(std::chrono::milliseconds span) const;
    // Peak amplitude of the tone at `frequency` in the latest `span`.
    double ToneAmplitude(double frequency, std::chrono::milliseconds span) const;
    // The frequency (100..3400 Hz, 10 Hz steps) strongest in the latest `span`.
    double DominantFrequency(std::chrono::milliseconds span) const;
    // Frames heard since the start.
    std::uint64_t frames() const;
    double rate() const { return client_.rate(); }

  private:
    void Store(const float* buffer, std::size_t frames);

    mutable std::mutex mutex_;
    std::vector<float> ring_;    // guarded by mutex_
    std::uint64_t written_ = 0;  // guarded by mutex_
    JackClient client_;
};

}  // namespace RingovaTest
