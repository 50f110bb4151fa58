#include "jack_dummy_server.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <vector>

namespace RingovaTest {
namespace {

using namespace std::chrono_literals;

const std::string kAlsaConfig = std::string(RINGOVA_SOURCE_DIR) + "/scripts/jack-dummy-alsa.conf";
constexpr int kChannels = 2;
constexpr int kRealtimePriority = 20;

void PointPortAudioAt(const std::string& server) {
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    // Polling must never make libjack start a server of its own.
    setenv("JACK_NO_START_SERVER", "1", 1);
    // Hides ALSA's own devices (and its JACK plugin) from PortAudio.
    setenv("ALSA_CONFIG_PATH", kAlsaConfig.c_str(), 1);
}

void Silent(const char*) {}

// Whether a client can reach the server yet. libjack's complaints about a
// server that is not up are expected here and kept off the test's output.
bool Reachable(const std::string& server) {
    const auto complain = jack_error_callback;
    jack_set_error_function(Silent);
    jack_status_t status{};
    jack_client_t* probe = jack_client_open(
        "ringova-ready", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
        server.c_str());
    jack_set_error_function(complain);
    if (probe == nullptr) return false;
    jack_client_close(probe);
    return true;
}

std::vector<std::string> Arguments(const std::string& name, int rate, int period, bool realtime) {
    std::vector<std::string> argv = {"jackd"};
    if (realtime) {
        argv.insert(argv.end(),
                    {"--realtime", "--realtime-priority", std::to_string(kRealtimePriority)});
    } else {
        argv.emplace_back("--no-realtime");
    }
    // The dummy driver waits period/rate seconds between cycles.
    argv.insert(argv.end(),
                {"-n", name, "-d", "dummy", "-r", std::to_string(rate), "-p",
                 std::to_string(period), "-w", std::to_string(period * 1000000LL / rate), "-C",
                 std::to_string(kChannels), "-P", std::to_string(kChannels)});
    return argv;
}

std::string ReadLog(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<char*> Pointers(std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

bool JackDummyServer::Start(const std::string& name, int rate, int period) {
    Stop();
    // libjack builds shared-memory names from the server name and fails
    // (clients abort) once they pass 32 characters: keep names short.
    if (!std::regex_match(name, std::regex("[A-Za-z0-9._-]{1,20}")) || rate <= 0 || period <= 0) {
        return false;
    }
    const std::string log = "/tmp/jack-dummy-" + name + ".log";
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (logFd < 0) return false;
    // Both made before fork: the child only picks one and execs.
    std::vector<std::string> realtimeArgs = Arguments(name, rate, period, true);
    std::vector<std::string> plainArgs = Arguments(name, rate, period, false);
    std::vector<char*> realtime = Pointers(realtimeArgs);
    std::vector<char*> plain = Pointers(plainArgs);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // A test that dies (a crash, a sanitizer's abort) cannot stop its
        // server, which would otherwise run on.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        // Real-time scheduling keeps the clock exact on a loaded machine
        // (without it, late cycles are lost rather than made up); fall back
        // when this process may not use it.
        sched_param param{};
        param.sched_priority = kRealtimePriority;
        const bool mayUseRealtime = sched_setscheduler(0, SCHED_FIFO, &param) == 0;
        param.sched_priority = 0;
        sched_setscheduler(0, SCHED_OTHER, &param);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        dup2(logFd, STDOUT_FILENO);
        dup2(logFd, STDERR_FILENO);
        execvp("jackd", mayUseRealtime ? realtime.data() : plain.data());
        _exit(127);
    }
    close(logFd);
    if (child < 0) return false;
    pid_ = child;
    name_ = name;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!Reachable(name)) {
        if (waitpid(child, nullptr, WNOHANG) == child ||
            std::chrono::steady_clock::now() >= deadline) {
            pid_ = 0;
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            // The log lives in the test's own /tmp, gone once it ends.
            std::fprintf(stderr, "jackd %s did not come up; its log:\n%s\n", name.c_str(),
                         ReadLog(log).c_str());
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    PointPortAudioAt(name);
    return true;
}

void JackDummyServer::Stop() {
    if (pid_ <= 0) return;
    const auto pid = static_cast<pid_t>(pid_);
    pid_ = 0;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
}

void JackDummyServer::UseNoServer() {
    PointPortAudioAt("ringova-no-server");
}

}  // namespace RingovaTest
