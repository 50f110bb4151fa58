#pragma once

#include <memory>
#include <string>
#include <vector>

#include "peer_process.h"
#include "xvfb_display.h"

// dunst, a real notification server, on a private Xvfb display and serving the given
// session bus. The test picks actions the way a user would from dunst's context menu: a
// menu program of the test's own chooses the first entry holding the text asked for.
class NotificationServer {
  public:
    // Throws std::runtime_error when Xvfb or dunst does not come up.
    NotificationServer(const std::string& name, const std::string& busAddress);
    ~NotificationServer();

    // Invokes the action of the first menu entry ("#Action (summary) [id,key]") that
    // holds text; true once dunst ran the menu.
    bool Choose(const std::string& text);
    // Notifications on screen now; -1 when dunst does not answer.
    int Displayed();
    const std::string& logPath() const { return dunst_->logPath(); }

  private:
    bool Control(const std::vector<std::string>& arguments, std::string* output);

    std::string directory_;
    std::string busAddress_;
    std::unique_ptr<XvfbDisplay> display_;
    std::unique_ptr<PeerProcess> dunst_;
    int controls_ = 0;
};
