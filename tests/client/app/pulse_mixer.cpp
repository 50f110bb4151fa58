#include "pulse_mixer.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string kJackAlsaConfig =
    std::string(RINGOVA_SOURCE_DIR) + "/scripts/jack-dummy-alsa.conf";

}  // namespace

PulseMixer::PulseMixer(const std::string& name) : directory_(TestDirectory(name)) {
    // A socket path must stay short; the build tree may not.
    char runtime[] = "/tmp/ringova-pulse-XXXXXX";
    if (::mkdtemp(runtime) == nullptr) throw std::runtime_error("no directory for pulseaudio");
    runtime_ = runtime;
    const std::string socket = runtime_ + "/native";
    server_ = std::make_unique<PeerProcess>(
        std::vector<std::string>{"env", "HOME=" + runtime_, "XDG_RUNTIME_DIR=" + runtime_,
                                 "PULSE_RUNTIME_PATH=" + runtime_, "pulseaudio", "-n",
                                 "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                                 "--use-pid-file=no", "-L",
                                 "module-null-sink sink_name=ringova_speaker", "-L",
                                 "module-null-source source_name=ringova_microphone", "-L",
                                 "module-native-protocol-unix auth-anonymous=1 socket=" + socket},
        directory_ + "/pulseaudio.log");
    alsaConfig_ = directory_ + "/asound.conf";
    std::ofstream(alsaConfig_, std::ios::trunc)
        << "<" << kJackAlsaConfig << ">\n"
        << "ctl.!default { type pulse server \"unix:" << socket << "\" }\n";
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (SinkVolume() < 0) {
        if (std::chrono::steady_clock::now() >= deadline || !server_->Running())
            throw std::runtime_error("pulseaudio did not come up; see " + logPath());
        std::this_thread::sleep_for(50ms);
    }
}

PulseMixer::~PulseMixer() {
    server_->Stop();
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
}

double PulseMixer::SinkVolume() {
    return Volume("get-sink-volume", "@DEFAULT_SINK@");
}

double PulseMixer::SourceVolume() {
    return Volume("get-source-volume", "@DEFAULT_SOURCE@");
}

double PulseMixer::Volume(const char* command, const char* device) {
    const std::string log = directory_ + "/pactl-" + std::to_string(++queries_) + ".log";
    PeerProcess pactl(
        {"env", "PULSE_SERVER=unix:" + runtime_ + "/native", "pactl", command, device}, log);
    if (pactl.Wait(5s) != 0) return -1;
    // "Volume: front-left: 32768 /  50% / -18.06 dB, ..." in raw steps of 65536.
    static const std::regex raw(R"(Volume: [^:]*: (\d+) /)");
    std::smatch found;
    const std::string text = ReadFile(log);
    if (!std::regex_search(text, found, raw)) return -1;
    return std::stod(found[1].str()) / 65536.0;
}
