#include "echo_path_signals.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace CrvMedia::Testing {
namespace {

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

std::vector<std::int16_t> SynthesiseSpeech(const std::string& text, const std::string& voice) {
    char pattern[] = "/tmp/ringova-speech-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return {};
    }
    const std::filesystem::path dir = pattern;
    const std::string wav = (dir / "speech.wav").string();
    const std::string raw = (dir / "speech.raw").string();
    const std::string command = "espeak-ng -v " + Quote(voice) + " -s 160 -w " + Quote(wav) + " " +
                                Quote(text) + " && sox " + Quote(wav) +
                                " -r 8000 -c 1 -b 16 -e signed-integer -t raw " + Quote(raw);
    std::vector<std::int16_t> samples;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(raw, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        samples.resize(bytes.size() / 2);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] =
                static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        }
    }
    std::filesystem::remove_all(dir);
    return samples;
}

EchoPath MakeEchoPath(const std::vector<std::int16_t>& farEnd,
                      const std::vector<std::int16_t>& nearEnd, double noiseRms, unsigned seed) {
    constexpr std::size_t kBulkDelay = 24;
    constexpr std::size_t kLength = 200;
    std::mt19937 random(seed);
    std::normal_distribution<double> gaussian(0.0, 1.0);

    EchoPath path;
    path.impulseResponse.assign(kLength, 0.0);
    double energy = 0.0;
    for (std::size_t n = kBulkDelay; n < kLength; ++n) {
        path.impulseResponse[n] =
            gaussian(random) * std::exp(-static_cast<double>(n - kBulkDelay) / 30.0);
        energy += path.impulseResponse[n] * path.impulseResponse[n];
    }
    // An echo about 10 dB below the far end, as from a handset speaker.
    const double scale = std::sqrt(0.1 / energy);
    for (double& tap : path.impulseResponse) {
        tap *= scale;
    }

    path.echo.resize(farEnd.size());
    path.microphone.resize(farEnd.size());
    for (std::size_t i = 0; i < farEnd.size(); ++i) {
        double y = 0.0;
        for (std::size_t k = 0; k < kLength && k <= i; ++k) {
            y += path.impulseResponse[k] * farEnd[i - k];
        }
        const double near = i < nearEnd.size() ? nearEnd[i] : 0.0;
        path.echo[i] = static_cast<std::int16_t>(std::lround(std::clamp(y, -32768.0, 32767.0)));
        path.microphone[i] = static_cast<std::int16_t>(
            std::lround(std::clamp(y + near + noiseRms * gaussian(random), -32768.0, 32767.0)));
    }
    return path;
}

double EnergyRatioDb(const std::vector<std::int16_t>& reference,
                     const std::vector<std::int16_t>& residual, std::size_t begin,
                     std::size_t end) {
    double numerator = 0.0;
    double denominator = 1e-9;
    for (std::size_t i = begin; i < end; ++i) {
        numerator += static_cast<double>(reference[i]) * reference[i];
        denominator += static_cast<double>(residual[i]) * residual[i];
    }
    return 10.0 * std::log10(numerator / denominator);
}

std::string FarEndText() {
    return "The quick brown fox jumps over the lazy dog while the operator reads the weather "
           "report for the "
           "northern coast. Rain is expected after midnight, with winds from the west at twenty "
           "kilometres an "
           "hour. Please hold the line, your call is important to us, and an agent will answer "
           "shortly. "
           "Meanwhile the conference starts at nine thirty in the main room on the second floor.";
}

std::string NearEndText() {
    return "Hello, can you hear me? I am calling about the invoice from last month, number four "
           "seven two. "
           "It seems the amount is wrong, could you check it please?";
}

}  // namespace CrvMedia::Testing
