#pragma once

#include "ilbc/coded_target.h"
#include "ilbc/ilbc_mode.h"

namespace CrvMedia::Ilbc {

// Three-stage gain-shape search of one perceptually weighted target in the
// codebook built from the weighted memory, then the first gain raised where the
// coded energy falls short of the target's. Writes the indices as sent (the
// first 40-sample target's narrow ones included) and the gain indices.
void SearchCodebook(const float* weightedMemory, const float* weightedTarget,
                    const CodedTarget& target, int indices[kStages], int gainIndices[kStages]);

}  // namespace CrvMedia::Ilbc
