#pragma once

#include <cstdint>

#include "ilbc/ilbc_mode.h"

namespace CrvMedia::Ilbc {

// Everything one encoded frame carries, as quantiser indices.
struct FrameParameters {
    int lsf[2 * kLsfSplits] = {};
    int start = 1;       // the state lies in sub-blocks start-1 and start
    int stateFirst = 0;  // 1: the scalar-coded samples open the two sub-blocks
    int scale = 0;
    int state[58] = {};
    int shortIndex[kStages] = {};
    int shortGain[kStages] = {};
    int index[kMaxCodedSubblocks][kStages] = {};
    int gain[kMaxCodedSubblocks][kStages] = {};
};

// Writes mode.bytes bytes, with the bits sorted by sensitivity class.
void PackFrame(const Mode& mode, const FrameParameters& params, uint8_t* out);

// Reads mode.bytes bytes. False for a frame that must be treated as lost: the
// empty-frame bit is set or an index names nothing (a start position outside the
// frame, a codebook vector beyond its codebook).
bool UnpackFrame(const Mode& mode, const uint8_t* in, FrameParameters* params);

}  // namespace CrvMedia::Ilbc
