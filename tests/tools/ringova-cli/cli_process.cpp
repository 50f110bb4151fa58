#include "cli_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <thread>

CliProcess::CliProcess(const std::string& directory, const std::string& name,
                       const std::vector<std::string>& args, bool withInput,
                       const std::vector<std::string>& environment)
    : eventsPath_(directory + "/" + name + ".events"),
      errorsPath_(directory + "/" + name + ".stderr") {
    std::vector<char*> argv = {const_cast<char*>(RINGOVA_CLI_PATH)};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int events = ::open(eventsPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errors = ::open(errorsPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (events < 0 || errors < 0) throw std::runtime_error("cannot write under " + directory);
    int pipeEnds[2] = {-1, -1};
    if (withInput && ::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Never outlives a test that died.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        // The engine writes its log into the working directory.
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        ::dup2(withInput ? pipeEnds[0] : ::open("/dev/null", O_RDONLY), 0);
        ::dup2(events, 1);
        ::dup2(errors, 2);
        for (const auto& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(events);
    ::close(errors);
    if (withInput) {
        ::close(pipeEnds[0]);
        input_ = pipeEnds[1];
    }
    if (pid_ < 0) throw std::runtime_error("fork failed");
}

CliProcess::~CliProcess() {
    if (input_ >= 0) ::close(input_);
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
}

std::optional<int> CliProcess::Wait(std::chrono::milliseconds timeout) {
    return WaitForChild(pid_, reaped_, status_, timeout);
}

void CliProcess::Send(const std::string& text) {
    ASSERT_GE(input_, 0) << "started without input";
    ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

void CliProcess::Signal(int number) {
    if (!reaped_) ::kill(pid_, number);
}

std::vector<nlohmann::json> CliProcess::Events() const {
    std::vector<nlohmann::json> events;
    std::istringstream lines(ReadFile(eventsPath_));
    std::string line;
    while (std::getline(lines, line)) {
        // A line still being written has no newline yet.
        if (lines.eof()) break;
        const auto event = nlohmann::json::parse(line, nullptr, false);
        EXPECT_TRUE(event.is_object() && event.contains("event")) << "not an event: " << line;
        if (event.is_object()) events.push_back(event);
    }
    return events;
}

std::optional<nlohmann::json> CliProcess::WaitForEvent(const std::string& name,
                                                       std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        for (const auto& event : Events()) {
            if (event.value("event", "") == name) return event;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::vector<std::string> CliProcess::EventNames() const {
    std::vector<std::string> names;
    for (const auto& event : Events()) names.push_back(event.value("event", ""));
    return names;
}
