#pragma once

#include <cstdint>

namespace CrvMedia::Ilbc {

constexpr int kOrder = 10;            // LPC order
constexpr int kSubblock = 40;         // samples per sub-block
constexpr int kStateLength = 80;      // two sub-blocks hold the start state
constexpr int kStages = 3;            // codebook stages per target
constexpr int kCodebookMemory = 147;  // memory for 40-sample targets
constexpr int kShortMemory = 85;      // memory for the short target next to the state
constexpr int kMaxBlock = 240;
constexpr int kMaxSubblocks = 6;
constexpr int kMaxCodedSubblocks = 4;  // 40-sample targets coded by codebook
constexpr int kLsfSplits = 3;

// The two frame sizes differ only in these numbers.
struct Mode {
    int milliseconds;
    int blockLength;     // samples per frame
    int subblocks;       // 40-sample sub-blocks per frame
    int codedSubblocks;  // sub-blocks coded by the codebook outside the state
    int lsfSets;         // LSF vectors sent per frame
    int stateShort;      // scalar-coded samples of the start state
    int bytes;           // encoded frame size
    int enhancerDelay;   // samples the enhancer's look-ahead delays the output

    int ShortTarget() const { return kStateLength - stateShort; }
};

constexpr Mode kMode20{20, 160, 4, 2, 1, 57, 38, 40};
constexpr Mode kMode30{30, 240, 6, 4, 2, 58, 50, 80};

}  // namespace CrvMedia::Ilbc
