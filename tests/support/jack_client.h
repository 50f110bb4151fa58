#pragma once

#include <jack/jack.h>

#include <functional>
#include <string>

namespace RingovaTest {

// A client of a running JACK server (never one libjack starts by itself)
// with one audio port. The process function runs on JACK's real-time thread
// once per cycle from Activate until the client is destroyed; it must not
// outlive what it captures, so an owner keeps its JackClient as its last
// member.
class JackClient {
  public:
    enum class Direction { Input, Output };

    // Throws std::runtime_error when the server cannot be reached or the port
    // not registered.
    JackClient(const std::string& server, const std::string& name, Direction direction);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    // Called with the port's buffer and the cycle's frame count.
    void Activate(std::function<void(float* buffer, jack_nframes_t frames)> process);

    // Connects this client's port with every port of the other direction
    // whose full name matches `pattern` (a regular expression, as jack_lsp
    // takes); answers how many connections are now made.
    int Connect(const std::string& pattern);

    double rate() const { return rate_; }
    std::string portName() const { return jack_port_name(port_); }

  private:
    static int Process(jack_nframes_t frames, void* self);

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    Direction direction_;
    double rate_ = 0;
    std::function<void(float*, jack_nframes_t)> process_;
};

}  // namespace RingovaTest
