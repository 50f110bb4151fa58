#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace RingovaTest {

// tshark capturing on lo into a file, for tests that check the wire as a
// third party dissects it. Started and stopped by its PID; killed when the
// thread that started it ends, so a crashed test leaves no capture running.
class TsharkCapture {
  public:
    // filter: a capture filter naming the test's own ports. Returns once
    // tshark captures; throws when it cannot be started. A network namespace
    // name captures on `interface` inside that namespace instead of on lo.
    TsharkCapture(const std::string& filter, std::string path, const std::string& netns = {},
                  const std::string& interface = "lo");
    ~TsharkCapture() { Stop(); }
    TsharkCapture(const TsharkCapture&) = delete;
    TsharkCapture& operator=(const TsharkCapture&) = delete;

    // Lets the last packets reach the file, then ends tshark.
    void Stop();

    // The lines tshark prints reading the capture with these options (for
    // instance "-Y _ws.malformed").
    std::vector<std::string> Dissect(const std::string& options) const;
    // The packets tshark finds malformed or flags with an error.
    std::vector<std::string> Faults() const;

  private:
    std::string path_;
    pid_t pid_ = -1;
    int errors_ = -1;
};

}  // namespace RingovaTest
