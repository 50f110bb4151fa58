#pragma once

#include <memory>
#include <string>

#include "peer_process.h"

// A private Xvfb display, started as the caller's child and stopped by PID. Xvfb picks a
// free display number itself and names it once it accepts connections, so test programs
// running side by side never race for a number.
class XvfbDisplay {
  public:
    // Throws std::runtime_error when Xvfb does not come up.
    explicit XvfbDisplay(const std::string& screen = "1280x1024x24");
    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }
    // Makes this process's Qt use the display (before the first QApplication).
    void UseForQt() const;
    // Lets the server outlive this object: for an application that keeps its X
    // connection to the end of the program (the server dies with the program).
    void Detach() { static_cast<void>(process_.release()); }

  private:
    std::string name_;
    std::unique_ptr<PeerProcess> process_;
};
