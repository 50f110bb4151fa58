#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/peer_process.h"

// A fresh directory made the working directory, since sipp reads the tone
// from there and the engine writes its log there, holding one second of a
// 440 Hz tone as raw mu-law (a whole number of cycles, so it loops cleanly).
inline std::string EnterWorkDirectory(const std::string& name) {
    const std::string directory = TestDirectory(name);
    std::filesystem::current_path(directory);
    using namespace std::chrono_literals;
    PeerProcess sox({"sox", "-n", "-r", "8000", "-c", "1", "-t", "ul", "call-tone.pcmu", "synth",
                     "1", "sine", "440", "vol", "0.5"},
                    directory + "/sox.log");
    if (sox.Wait(10s) != 0) throw std::runtime_error("sox could not write the tone");
    return directory;
}
