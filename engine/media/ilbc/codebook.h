#pragma once

#include "ilbc/ilbc_mode.h"

namespace CrvMedia::Ilbc {

// The adaptive codebook of one target: the memory (past excitation in the
// target's time direction, the newest sample last), vectors cut from it at
// every delay from the target length up, for 40-sample targets twenty more
// made by repeating the newest 20 to 39 samples, and all of these once more
// cut from the memory smoothed by the expansion filter.
constexpr int kAugmentedVectors = 20;

int CodebookSectionSize(int memLength, int targetLength);
int CodebookSize(int memLength, int targetLength);

// Writes memLength samples: the memory through the expansion filter.
void ExpandMemory(const float* memory, int memLength, float* expanded);

// The vector at index within one section (memory or expanded memory).
void SectionVector(const float* section, int memLength, int targetLength, int index, float* vector);

// The first 40-sample target sends its second and third stages with 7 bits,
// naming only the newest 44 delays of each section; this maps such an index
// to the full codebook's.
int WideIndex(int narrowIndex);
int NarrowIndex(int wideIndex);  // -1 for a vector outside the narrow codebook
constexpr int kNarrowDelays = 44;

// Stage gains: the first from 5 bits, the next two scaled by the one before.
void DequantizeGains(const int indices[kStages], float gains[kStages]);
// The index of the level nearest to gain in the table for stage, scaled as the
// decoder will; writes the quantised gain.
int QuantizeGain(int stage, float previousGain, float gain, float* quantized);

// Sum of the three stage vectors, each times its gain.
void ConstructTarget(const float* memory, int memLength, int targetLength,
                     const int indices[kStages], const int gainIndices[kStages], float* out);

}  // namespace CrvMedia::Ilbc
