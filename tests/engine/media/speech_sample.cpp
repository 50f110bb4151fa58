#include "speech_sample.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace RingovaTest {
namespace {

bool Run(const std::vector<std::string>& argv) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::freopen("/dev/null", "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<std::vector<int16_t>> SpeechAt8kHz(std::string* why) {
    char pattern[] = "/tmp/ringova-speech-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        *why = "cannot make a temporary directory";
        return std::nullopt;
    }
    const std::filesystem::path dir = pattern;
    const std::string wav = (dir / "speech.wav").string();
    const std::string raw = (dir / "speech.raw").string();
    std::optional<std::vector<int16_t>> result;
    if (!Run({"espeak-ng", "-w", wav,
              "The quick brown fox jumps over the lazy dog. Please call me back at seven."})) {
        *why = "espeak-ng is missing or failed";
    } else if (!Run({"sox", wav, "-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t",
                     "raw", raw})) {
        *why = "sox is missing or failed";
    } else {
        std::ifstream in(raw, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::vector<int16_t> samples(bytes.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                              (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
        }
        result = std::move(samples);
    }
    std::filesystem::remove_all(dir);
    return result;
}

double BestAlignedSnr(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded,
                      int maxDelay, int* bestDelay) {
    double best = -1e9;
    for (int delay = 0; delay <= maxDelay; ++delay) {
        double signal = 0.0;
        double noise = 0.0;
        for (size_t n = 0; n + delay < decoded.size() && n < original.size(); ++n) {
            const double x = original[n];
            const double e = x - decoded[n + delay];
            signal += x * x;
            noise += e * e;
        }
        const double snr = 10.0 * std::log10(signal / std::max(noise, 1e-9));
        if (snr > best) {
            best = snr;
            if (bestDelay != nullptr) *bestDelay = delay;
        }
    }
    return best;
}

}  // namespace RingovaTest
