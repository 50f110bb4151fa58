#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/peer_process.h"

// A packet capture on lo of some UDP ports, taken by dumpcap as our child
// and stopped by its PID, then read back with tshark: the times at which
// datagrams really crossed the wire, next to what the engine reports.
// Capturing needs root (or the capture capabilities on dumpcap).
class LoopbackCapture {
  public:
    // Starts capturing into directory/capture.pcapng and returns once
    // dumpcap listens. Throws std::runtime_error when it does not come up.
    LoopbackCapture(const std::string& directory, const std::vector<std::uint16_t>& udpPorts);
    LoopbackCapture(const LoopbackCapture&) = delete;
    LoopbackCapture& operator=(const LoopbackCapture&) = delete;

    // Ends the capture; the file is complete afterwards.
    void Stop();

    // The packets that pass displayFilter, one row per packet with the
    // fields asked for, as tshark prints them. sipPort is dissected as SIP
    // (SIP on a port other than 5060). Stops the capture first.
    std::vector<std::vector<std::string>> Rows(const std::string& displayFilter,
                                               const std::vector<std::string>& fields,
                                               std::uint16_t sipPort);

  private:
    std::string directory_;
    std::string file_;
    std::unique_ptr<PeerProcess> dumpcap_;
};
