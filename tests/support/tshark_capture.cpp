#include "tshark_capture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace RingovaTest {

TsharkCapture::TsharkCapture(const std::string& filter, std::string path, const std::string& netns,
                             const std::string& interface)
    : path_(std::move(path)) {
    int errors[2];
    if (pipe(errors) != 0) throw std::runtime_error("pipe");
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // A test that dies cannot stop its capture, which would otherwise
        // run on and keep filling its file.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        dup2(errors[1], STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        if (netns.empty()) {
            execlp("tshark", "tshark", "-i", interface.c_str(), "-f", filter.c_str(), "-w",
                   path_.c_str(), nullptr);
        } else {
            execlp("ip", "ip", "netns", "exec", netns.c_str(), "tshark", "-i", interface.c_str(),
                   "-f", filter.c_str(), "-w", path_.c_str(), nullptr);
        }
        _exit(127);
    }
    close(errors[1]);
    if (pid_ < 0) {
        close(errors[0]);
        throw std::runtime_error("cannot start tshark");
    }
    // tshark says so on stderr once it captures.
    std::string said;
    char c;
    while (said.find("Capturing on") == std::string::npos && read(errors[0], &c, 1) == 1) said += c;
    errors_ = errors[0];
    // tshark reports capturing a little before its filter is in place; on a
    // loaded machine the first packets of the test would be lost.
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

void TsharkCapture::Stop() {
    if (pid_ <= 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid_, SIGINT);
    waitpid(pid_, nullptr, 0);
    close(errors_);
    pid_ = -1;
}

std::vector<std::string> TsharkCapture::Dissect(const std::string& options) const {
    const std::string command = "tshark -r " + path_ + " " + options + " 2>/dev/null";
    std::vector<std::string> lines;
    FILE* out = popen(command.c_str(), "r");
    char line[512];
    while (out != nullptr && fgets(line, sizeof line, out) != nullptr) lines.emplace_back(line);
    if (out != nullptr) pclose(out);
    return lines;
}

std::vector<std::string> TsharkCapture::Faults() const {
    return Dissect("-Y \"_ws.malformed || _ws.expert.severity >= 8388608\"");
}

}  // namespace RingovaTest
