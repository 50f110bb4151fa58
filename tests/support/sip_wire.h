#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>

// Raw SIP over UDP on 127.0.0.1, for probing peers and the engine.

// 127.0.0.1:port as the socket calls take it.
sockaddr_in LoopbackAddress(std::uint16_t port);

// Sends an OPTIONS to 127.0.0.1:port and answers the first reply, or "".
std::string OptionsReply(std::uint16_t port, std::chrono::milliseconds timeout);

inline bool AnswersOptions(std::uint16_t port, std::chrono::milliseconds timeout) {
    return OptionsReply(port, timeout).rfind("SIP/2.0 200", 0) == 0;
}

// The value of the first header of that name in a message, or "".
std::string HeaderValue(const std::string& message, const std::string& name);

// Fires one datagram at 127.0.0.1:port.
void SendUdp(std::uint16_t port, const std::string& datagram);
