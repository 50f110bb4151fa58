#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>

// Raw SIP over UDP on 127.0.0.1, for probing peers and the engine.

// 127.0.0.1:port as the socket calls take it.
sockaddr_in LoopbackAddress(std::uint16_t port);

// A UDP socket of the test's own on 127.0.0.1, for requests whose replies
// (and whatever the engine sends after them) the test reads itself.
class UdpWire {
  public:
    UdpWire();
    ~UdpWire();
    UdpWire(const UdpWire&) = delete;
    UdpWire& operator=(const UdpWire&) = delete;

    std::uint16_t port() const { return port_; }
    void Send(std::uint16_t to, const std::string& datagram) const;
    // The next datagram that arrives within timeout, or "".
    std::string Receive(std::chrono::milliseconds timeout) const;

  private:
    int socket_;
    std::uint16_t port_ = 0;
};

// Sends an OPTIONS to 127.0.0.1:port and answers the first reply, or "".
std::string OptionsReply(std::uint16_t port, std::chrono::milliseconds timeout);

inline bool AnswersOptions(std::uint16_t port, std::chrono::milliseconds timeout) {
    return OptionsReply(port, timeout).rfind("SIP/2.0 200", 0) == 0;
}

// The value of the first header of that name in a message, or "".
std::string HeaderValue(const std::string& message, const std::string& name);

// Fires one datagram at 127.0.0.1:port.
void SendUdp(std::uint16_t port, const std::string& datagram);
