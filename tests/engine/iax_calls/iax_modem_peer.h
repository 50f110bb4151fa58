#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "peer_process.h"

namespace IaxCallsTest {

// iaxmodem, a soft modem with an IAX2 line, as a real third-party far end on
// 127.0.0.1: it listens on its own port, dials the server at the default
// IAX2 port, and is driven through its pseudo-terminal with AT commands the
// way a fax program would. Started and stopped by its PID.
class IaxModemPeer {
  public:
    // Throws std::runtime_error when the modem does not come up.
    IaxModemPeer(const std::string& name, std::uint16_t port);
    ~IaxModemPeer();
    IaxModemPeer(const IaxModemPeer&) = delete;
    IaxModemPeer& operator=(const IaxModemPeer&) = delete;

    std::uint16_t Port() const { return port_; }
    bool Running() { return process_->Running(); }
    const std::string& LogPath() const { return process_->logPath(); }

    // Writes a command line to the modem (a bare "" is a lone carriage
    // return, which abandons a connection being set up).
    void Send(const std::string& command);
    // Waits for a line of the modem's answers that holds `text`; true once
    // one came (it and what came before it are used up).
    bool WaitForAnswer(const std::string& text, std::chrono::milliseconds limit);
    // Everything the modem answered so far.
    const std::string& Answers() const { return answers_; }

  private:
    void Read(std::chrono::milliseconds wait);

    std::uint16_t port_;
    std::unique_ptr<PeerProcess> process_;
    int terminal_ = -1;
    std::string answers_;
    std::size_t consumed_ = 0;
};

}  // namespace IaxCallsTest
