#pragma once

#include <memory>
#include <string>

#include "peer_process.h"

// A private Xvfb display for a test, started as its child and stopped by PID; the
// display's socket answers before the constructor returns.
class XvfbDisplay {
  public:
    // Throws std::runtime_error when Xvfb does not come up.
    XvfbDisplay();
    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }
    // Makes this process's Qt use the display (before the first QApplication).
    void UseForQt() const;

  private:
    std::string name_;
    std::unique_ptr<PeerProcess> process_;
};
