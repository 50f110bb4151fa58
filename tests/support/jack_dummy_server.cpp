#include "jack_dummy_server.h"

#include <sys/prctl.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace RingovaTest {
namespace {

const std::string kScript = std::string(RINGOVA_SOURCE_DIR) + "/scripts/jack-dummy";
const std::string kAlsaConfig = std::string(RINGOVA_SOURCE_DIR) + "/scripts/jack-dummy-alsa.conf";

std::string RunScript(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe) != nullptr) output += line;
        if (pclose(pipe) != 0) output.clear();
    }
    return output;
}

void PointPortAudioAt(const std::string& server) {
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    // Hides ALSA's own devices (and its JACK plugin) from PortAudio.
    setenv("ALSA_CONFIG_PATH", kAlsaConfig.c_str(), 1);
}

}  // namespace

bool JackDummyServer::Start(const std::string& name, int rate, int period) {
    Stop();
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const std::string pid = RunScript(kScript + " start " + name + " " + std::to_string(rate) +
                                      " " + std::to_string(period));
    if (pid.empty()) return false;
    pid_ = std::stol(pid);
    name_ = name;
    PointPortAudioAt(name);
    return true;
}

void JackDummyServer::Stop() {
    if (pid_ <= 0) return;
    RunScript(kScript + " stop " + std::to_string(pid_));
    waitpid(static_cast<pid_t>(pid_), nullptr, 0);
    pid_ = 0;
}

void JackDummyServer::UseNoServer() {
    PointPortAudioAt("ringova-no-server");
}

}  // namespace RingovaTest
