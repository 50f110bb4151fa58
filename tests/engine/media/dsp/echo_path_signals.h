#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CrvMedia::Testing {

// Speech made at run time by espeak-ng and converted by sox to 8000 Hz, 16-bit
// mono. Empty when either tool fails (the caller reports it).
std::vector<std::int16_t> SynthesiseSpeech(const std::string& text, const std::string& voice);

// A synthetic loudspeaker-to-microphone path: a 3 ms bulk delay, then a
// decaying random reflection tail that ends well inside 32 ms.
struct EchoPath {
    std::vector<double> impulseResponse;
    std::vector<std::int16_t> echo;        // far end through the path
    std::vector<std::int16_t> microphone;  // echo + near-end speech + noise
};

// Echo return loss of the path is about 10 dB; noiseRms is the RMS of the
// white noise added at the microphone. nearEnd (may be empty) is added too.
EchoPath MakeEchoPath(const std::vector<std::int16_t>& farEnd,
                      const std::vector<std::int16_t>& nearEnd, double noiseRms, unsigned seed);

// 10 log10 of the energy ratio of reference to residual over [begin, end).
double EnergyRatioDb(const std::vector<std::int16_t>& reference,
                     const std::vector<std::int16_t>& residual, std::size_t begin, std::size_t end);

// The standard far-end and double-talk texts.
std::string FarEndText();
std::string NearEndText();

}  // namespace CrvMedia::Testing
