#pragma once

#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "peer_process.h"

// A real ringova-cli process for a test: its event stream (standard output)
// and its messages (standard error) go to NAME.events and NAME.stderr in the
// given directory, and it is stopped by its PID. Its standard input is
// empty, or with `withInput` a pipe that Send writes to. `environment`
// holds NAME=VALUE entries added to the process's environment.
class CliProcess {
  public:
    CliProcess(const std::string& directory, const std::string& name,
               const std::vector<std::string>& args, bool withInput = false,
               const std::vector<std::string>& environment = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // The exit status once the process ended within timeout.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // True until the process ended, by exit or by a signal.
    bool Running() {
        Wait(std::chrono::milliseconds(0));
        return !reaped_;
    }
    void Signal(int number);
    // Writes text to its standard input.
    void Send(const std::string& text);

    // Every line of the event stream so far, parsed; a line that is not a
    // JSON object fails the running test.
    std::vector<nlohmann::json> Events() const;
    // The first event named `name`, once it appeared within timeout.
    std::optional<nlohmann::json> WaitForEvent(const std::string& name,
                                               std::chrono::milliseconds timeout) const;
    // The event names in stream order.
    std::vector<std::string> EventNames() const;

    std::string Messages() const { return ReadFile(errorsPath_); }

  private:
    std::string eventsPath_;
    std::string errorsPath_;
    pid_t pid_ = -1;
    int input_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};
