#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One user agent process measured on one 30 s G.711 call to a sipp callee on
// 127.0.0.1 that answers with PCMU, echoes the RTP
// (scripts/peers/sipp/uas-echo-hangup.xml) and hangs up, read from /proc and
// from a capture on lo (needs root, sipp, dumpcap and tshark):
//  - CPU-seconds per minute of the call, and wake-ups per second in it
//    (voluntary context switches of all its threads: each is a sleep that
//    ended; both counted over the threads alive at both ends of the span),
//  - peak RSS, set-up time (INVITE to 200 OK on the wire) and the time from
//    the process's start to its first INVITE on the wire,
//  - the RTP packets per second it sent to the callee (a UA whose sound
//    device does not run sends none),
//  - CPU-seconds per minute once the call has ended (idle), for UAs that
//    stay after their call.
struct UaFigures {
    double cpuPerCallMinute = 0;
    double wakeupsPerSecond = 0;
    double peakRssMb = 0;
    double setupMs = 0;
    double startToInviteMs = 0;
    double rtpPacketsPerSecond = 0;
    double idleCpuPerMinute = 0;
};

struct UaRun {
    std::string name;
    // A JACK dummy server at 8 kHz as the UA's sound card; without it the
    // process finds no sound server at all.
    bool jack = true;
    // Whether the UA stays after its call, so that its idle cost is measured.
    bool idles = true;
    // The UA's command line, given the callee's SIP port and the UA's own
    // directory (its working directory).
    std::function<std::vector<std::string>(std::uint16_t, const std::string&)> argv;
};

// Runs the UA against its own callee (and sound server); throws
// std::runtime_error when the call does not run its course.
UaFigures MeasureUa(const UaRun& run);
// Runs the UA with no call at all (its argv is given callee port 0): an
// initialised phone waiting for calls. Only the idle CPU (and the wake-ups
// over the same span) are measured; throws when the UA dies.
UaFigures MeasureIdleUa(const UaRun& run);

// Each figure's median over several runs of one UA (an even count takes the
// upper middle one).
UaFigures MedianFigures(const std::vector<UaFigures>& runs);

// baresip as a user runs it for this: one account without registration,
// PCMU, dialling at start-up (not with callee port 0); its sound through the
// jack module, or, with `toneFile`, from that WAV file (aufile) and into
// nothing (aubridge).
std::vector<std::string> BaresipArgv(std::uint16_t calleePort, const std::string& directory,
                                     const std::string& toneFile = "");

// The figures as benchmark counters, each name prefixed with `name`_.
void ReportUa(benchmark::State& state, const std::string& name, const UaFigures& figures);
// The ratios of `ours` over `theirs` as counters prefixed with `prefix`, and
// a table of both on standard output.
void CompareUas(benchmark::State& state, const std::string& prefix, const std::string& oursName,
                const UaFigures& ours, const std::string& theirsName, const UaFigures& theirs);
