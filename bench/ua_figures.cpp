#include "ua_figures.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "jack_dummy_server.h"
#include "loopback_capture.h"
#include "support/peer_process.h"
#include "support/sip_peers.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kCall = 30s;
// In-call samples are taken from kInCall after the start for kCallSpan, well
// inside the call whatever the set-up costs.
constexpr auto kInCall = 3s;
constexpr auto kCallSpan = 24s;
constexpr auto kSettle = 2s;
constexpr auto kIdleSpan = 30s;
// Long enough for a UA to let go of its sound server after start-up.
constexpr auto kIdleSettle = 8s;
constexpr auto kCaptureSettle = 500ms;

struct Sample {
    double cpuSeconds = 0;
    double switches = 0;
};

// CPU time (nanoseconds from schedstat, where the clock ticks of stat are
// too coarse for these spans) and voluntary context switches of the live
// threads.
Sample Take(pid_t pid) {
    Sample sample;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    if (!std::filesystem::exists(tasks)) throw std::runtime_error("the UA is gone");
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        double onCpuNs = 0;
        std::ifstream(task.path() / "schedstat") >> onCpuNs;
        sample.cpuSeconds += onCpuNs / 1e9;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                sample.switches += std::stod(line.substr(line.find(':') + 1));
            }
        }
    }
    return sample;
}

double PeakRssMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

double EpochSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The UA's own directory, made its working directory (the engine writes its
// log there), and its sound: `sound` started, or no server at all.
std::string Prepare(const std::string& prefix, const UaRun& run,
                    RingovaTest::JackDummyServer& sound) {
    const std::string directory = TestDirectory(prefix + run.name);
    std::filesystem::current_path(directory);
    if (!run.jack) {
        RingovaTest::JackDummyServer::UseNoServer();
    } else if (!sound.Start(run.name.substr(0, 8) + std::to_string(getpid()), 8000, 128)) {
        throw std::runtime_error("the JACK dummy server for " + run.name + " did not start");
    }
    return directory;
}

}  // namespace

UaFigures MeasureUa(const UaRun& run) {
    RingovaTest::JackDummyServer sound;
    const std::string directory = Prepare("bench-side-by-side-", run, sound);
    const std::uint16_t mediaPort = FreeUdpPort() & ~1;
    SippPeer callee("bench-side-by-side-" + run.name, "uas-echo-hangup.xml", 0, "", 1,
                    {"-mp", std::to_string(mediaPort), "-rtp_echo", "-d",
                     std::to_string(std::chrono::milliseconds(kCall).count())});
    LoopbackCapture wire(directory, {callee.port(), mediaPort});
    // Under load dumpcap tells it captures a moment before packets reach it;
    // a UA that dials at once would lose its INVITE to that moment.
    std::this_thread::sleep_for(kCaptureSettle);

    const double startEpoch = EpochSeconds();
    const auto start = Clock::now();
    PeerProcess ua(run.argv(callee.port(), directory), directory + "/ua.log");
    std::this_thread::sleep_until(start + kInCall);
    const Sample callFrom = Take(ua.pid());
    std::this_thread::sleep_until(start + kInCall + kCallSpan);
    const Sample callTo = Take(ua.pid());
    UaFigures figures;
    figures.peakRssMb = PeakRssMb(ua.pid());
    if (callee.Wait(kCall + 20s) != 0) {
        throw std::runtime_error(run.name +
                                 ": the call did not run its course: " + callee.Messages());
    }
    if (run.idles) {
        std::this_thread::sleep_for(kSettle);
        const Sample idleFrom = Take(ua.pid());
        std::this_thread::sleep_for(kIdleSpan);
        const Sample idleTo = Take(ua.pid());
        figures.peakRssMb = PeakRssMb(ua.pid());
        figures.idleCpuPerMinute = (idleTo.cpuSeconds - idleFrom.cpuSeconds) * 60.0 /
                                   std::chrono::duration<double>(kIdleSpan).count();
    }
    ua.Stop();

    const double callSeconds = std::chrono::duration<double>(kCallSpan).count();
    figures.cpuPerCallMinute = (callTo.cpuSeconds - callFrom.cpuSeconds) * 60.0 / callSeconds;
    figures.wakeupsPerSecond = (callTo.switches - callFrom.switches) / callSeconds;
    double invite = 0;
    double ok = 0;
    for (const auto& row :
         wire.Rows("sip.CSeq.method == \"INVITE\"",
                   {"frame.time_epoch", "sip.Method", "sip.Status-Code"}, callee.port())) {
        if (row[1] == "INVITE" && invite == 0) invite = std::stod(row[0]);
        if (row[2] == "200" && ok == 0) ok = std::stod(row[0]);
    }
    if (invite == 0 || ok == 0)
        throw std::runtime_error(run.name + ": no INVITE and 200 on the wire");
    figures.startToInviteMs = (invite - startEpoch) * 1e3;
    figures.setupMs = (ok - invite) * 1e3;
    const auto sent = wire.Rows("udp.dstport == " + std::to_string(mediaPort), {"frame.time_epoch"},
                                callee.port());
    figures.rtpPacketsPerSecond =
        static_cast<double>(sent.size()) / std::chrono::duration<double>(kCall).count();
    return figures;
}

UaFigures MeasureIdleUa(const UaRun& run) {
    RingovaTest::JackDummyServer sound;
    const std::string directory = Prepare("bench-idle-", run, sound);
    PeerProcess ua(run.argv(0, directory), directory + "/ua.log");
    std::this_thread::sleep_for(kIdleSettle);
    const Sample from = Take(ua.pid());
    std::this_thread::sleep_for(kIdleSpan);
    const Sample to = Take(ua.pid());
    ua.Stop();
    const double seconds = std::chrono::duration<double>(kIdleSpan).count();
    UaFigures figures;
    figures.idleCpuPerMinute = (to.cpuSeconds - from.cpuSeconds) * 60.0 / seconds;
    figures.wakeupsPerSecond = (to.switches - from.switches) / seconds;
    return figures;
}

UaFigures MedianFigures(const std::vector<UaFigures>& runs) {
    if (runs.empty()) return {};
    const auto median = [&](double UaFigures::*field) {
        std::vector<double> values;
        for (const UaFigures& run : runs) values.push_back(run.*field);
        std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                         values.end());
        return values[values.size() / 2];
    };
    UaFigures figures;
    for (double UaFigures::*field :
         {&UaFigures::cpuPerCallMinute, &UaFigures::wakeupsPerSecond, &UaFigures::peakRssMb,
          &UaFigures::setupMs, &UaFigures::startToInviteMs, &UaFigures::rtpPacketsPerSecond,
          &UaFigures::idleCpuPerMinute}) {
        figures.*field = median(field);
    }
    return figures;
}

std::vector<std::string> BaresipArgv(std::uint16_t calleePort, const std::string& directory,
                                     const std::string& toneFile) {
    const std::string sound = toneFile.empty() ? std::string(
                                                     "audio_player jack,\n"
                                                     "audio_source jack,\n"
                                                     "audio_alert jack,\n"
                                                     // The jack module takes floats only.
                                                     "ausrc_format float\n"
                                                     "auplay_format float\n"
                                                     "module jack.so\n")
                                               : "audio_player aubridge,nowhere\n"
                                                 "audio_source aufile," +
                                                     toneFile +
                                                     "\n"
                                                     "audio_alert aubridge,nowhere\n"
                                                     "module aufile.so\n"
                                                     "module aubridge.so\n";
    std::ofstream(directory + "/config") << "poll_method epoll\n"
                                            "sip_listen 127.0.0.1:"
                                         << FreeUdpPort()
                                         << "\n"
                                            "net_interface 127.0.0.1\n"
                                            "ausrc_srate 8000\n"
                                            "auplay_srate 8000\n"
                                            "ausrc_channels 1\n"
                                            "auplay_channels 1\n"
                                            "rtcp_mux no\n"
                                            "module_path /usr/lib/baresip/modules\n"
                                            "module g711.so\n"
                                         << sound
                                         << "module_tmp account.so\n"
                                            "module_app menu.so\n";
    std::ofstream(directory + "/accounts") << "<sip:alice@127.0.0.1>;regint=0;audio_codecs=PCMU\n";
    if (calleePort == 0) return {"baresip", "-f", directory};
    return {"baresip", "-f", directory, "-e",
            "/dial sip:bob@127.0.0.1:" + std::to_string(calleePort)};
}

void ReportUa(benchmark::State& state, const std::string& name, const UaFigures& f) {
    state.counters[name + "_cpu_s_per_call_min"] = f.cpuPerCallMinute;
    state.counters[name + "_wakeups_per_s"] = f.wakeupsPerSecond;
    state.counters[name + "_peak_rss_mb"] = f.peakRssMb;
    state.counters[name + "_setup_ms"] = f.setupMs;
    state.counters[name + "_start_to_invite_ms"] = f.startToInviteMs;
    state.counters[name + "_rtp_sent_per_s"] = f.rtpPacketsPerSecond;
    state.counters[name + "_idle_cpu_s_per_min"] = f.idleCpuPerMinute;
}

void CompareUas(benchmark::State& state, const std::string& prefix, const std::string& oursName,
                const UaFigures& ours, const std::string& theirsName, const UaFigures& theirs) {
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    const struct {
        const char* what;
        const char* counter;
        double ours;
        double theirs;
    } rows[] = {
        {"CPU s per call-minute", "cpu", ours.cpuPerCallMinute, theirs.cpuPerCallMinute},
        {"wake-ups per s in a call", "wakeups", ours.wakeupsPerSecond, theirs.wakeupsPerSecond},
        {"peak RSS MB", "rss", ours.peakRssMb, theirs.peakRssMb},
        {"set-up ms (INVITE to 200)", "setup", ours.setupMs, theirs.setupMs},
        {"start to first INVITE ms", "start_to_invite", ours.startToInviteMs,
         theirs.startToInviteMs},
        {"RTP packets sent per s", "rtp_sent", ours.rtpPacketsPerSecond,
         theirs.rtpPacketsPerSecond},
        {"idle CPU s per minute", "idle_cpu", ours.idleCpuPerMinute, theirs.idleCpuPerMinute},
    };
    std::printf("%-28s %14s %14s %8s\n", prefix.empty() ? "per UA" : prefix.c_str(),
                oursName.c_str(), theirsName.c_str(), "ratio");
    for (const auto& row : rows) {
        state.counters[prefix + "ratio_" + row.counter] = ratio(row.ours, row.theirs);
        std::printf("%-28s %14.3f %14.3f %8.2f\n", row.what, row.ours, row.theirs,
                    ratio(row.ours, row.theirs));
    }
}
