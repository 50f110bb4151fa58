#pragma once

#include "ilbc/ilbc_mode.h"

namespace CrvMedia::Ilbc {

// One stretch of a frame's excitation coded by the adaptive codebook. The
// coder works outward from the start state: the short rest of the two state
// sub-blocks, then the sub-blocks after the state in time order, then those
// before it backwards in time, each time-reversed so the codebook always looks
// at already coded excitation as its past.
struct CodedTarget {
    int slot;   // -1 for the short target, else which sub-block parameters it uses
    int begin;  // first sample within the frame
    int length;
    int memLength;
    bool backward;  // coded time-reversed
};

// The targets of a frame in coding order; answers how many.
int CodingOrder(const Mode& mode, int start, int stateFirst, CodedTarget* targets);

// The codebook memory of a target: the already coded samples next to it, in the
// target's time direction, zero where nothing is coded yet. residual must be
// zero outside what is coded.
void GatherMemory(const float* residual, int blockLength, const CodedTarget& target, float* memory);
// The target's samples of signal in its time direction.
void GatherTarget(const float* signal, const CodedTarget& target, float* out);
// Stores coded samples (in the target's time direction) into the frame.
void PlaceTarget(const float* samples, const CodedTarget& target, float* residual);

// Rebuilds a target from its indices as sent (the first 40-sample target's
// narrow ones included) and its gain indices, from and into residual.
void DecodeTarget(const CodedTarget& target, const int sentIndices[kStages],
                  const int gainIndices[kStages], int blockLength, float* residual);

}  // namespace CrvMedia::Ilbc
