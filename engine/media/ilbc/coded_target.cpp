#include "ilbc/coded_target.h"

#include "ilbc/codebook.h"

namespace CrvMedia::Ilbc {

int CodingOrder(const Mode& mode, int start, int stateFirst, CodedTarget* targets) {
    int count = 0;
    const int shortLength = mode.ShortTarget();
    const int stateRegion = (start - 1) * kSubblock;
    if (stateFirst != 0) {
        targets[count++] = {-1, stateRegion + mode.stateShort, shortLength, kShortMemory, false};
    } else {
        targets[count++] = {-1, stateRegion, shortLength, kShortMemory, true};
    }
    int slot = 0;
    for (int k = start + 1; k < mode.subblocks; ++k) {
        targets[count++] = {slot++, k * kSubblock, kSubblock, kCodebookMemory, false};
    }
    for (int k = start - 2; k >= 0; --k) {
        targets[count++] = {slot++, k * kSubblock, kSubblock, kCodebookMemory, true};
    }
    return count;
}

void GatherMemory(const float* residual, int blockLength, const CodedTarget& target,
                  float* memory) {
    for (int j = 0; j < target.memLength; ++j) {
        const int at = target.backward ? target.begin + target.length + j : target.begin - 1 - j;
        memory[target.memLength - 1 - j] = at >= 0 && at < blockLength ? residual[at] : 0.0F;
    }
}

void GatherTarget(const float* signal, const CodedTarget& target, float* out) {
    for (int i = 0; i < target.length; ++i) {
        out[i] = target.backward ? signal[target.begin + target.length - 1 - i]
                                 : signal[target.begin + i];
    }
}

void PlaceTarget(const float* samples, const CodedTarget& target, float* residual) {
    for (int i = 0; i < target.length; ++i) {
        const int at = target.backward ? target.begin + target.length - 1 - i : target.begin + i;
        residual[at] = samples[i];
    }
}

void DecodeTarget(const CodedTarget& target, const int sentIndices[kStages],
                  const int gainIndices[kStages], int blockLength, float* residual) {
    float memory[kCodebookMemory];
    GatherMemory(residual, blockLength, target, memory);
    int indices[kStages];
    for (int s = 0; s < kStages; ++s) {
        indices[s] = target.slot == 0 && s > 0 ? WideIndex(sentIndices[s]) : sentIndices[s];
    }
    float samples[kSubblock];
    ConstructTarget(memory, target.memLength, target.length, indices, gainIndices, samples);
    PlaceTarget(samples, target, residual);
}

}  // namespace CrvMedia::Ilbc
