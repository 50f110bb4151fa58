#include "ilbc/codebook.h"

#include <algorithm>
#include <cmath>

#include "ilbc/ilbc_tables.h"

namespace CrvMedia::Ilbc {
namespace {

constexpr int kExpansionTaps = 8;
constexpr int kExpansionLead = 3;  // the filter looks this far ahead, centring its delay
constexpr int kCrossfade = 5;
constexpr float kMinGainScale = 0.1F;

const float* GainTable(int stage, int* size) {
    static const float* const kTables[kStages] = {kGainLevels5, kGainLevels4, kGainLevels3};
    static const int kSizes[kStages] = {32, 16, 8};
    *size = kSizes[stage];
    return kTables[stage];
}

float GainScale(int stage, float previousGain) {
    return stage == 0 ? 1.0F : std::max(kMinGainScale, std::fabs(previousGain));
}

}  // namespace

int CodebookSectionSize(int memLength, int targetLength) {
    return memLength - targetLength + 1 + (targetLength == kSubblock ? kAugmentedVectors : 0);
}

int CodebookSize(int memLength, int targetLength) {
    return 2 * CodebookSectionSize(memLength, targetLength);
}

void ExpandMemory(const float* memory, int memLength, float* expanded) {
    for (int k = 0; k < memLength; ++k) {
        float sum = 0.0F;
        for (int j = 0; j < kExpansionTaps; ++j) {
            const int at = k + j - kExpansionLead;
            if (at >= 0 && at < memLength)
                sum += kExpansionFilter[kExpansionTaps - 1 - j] * memory[at];
        }
        expanded[k] = sum;
    }
}

void SectionVector(const float* section, int memLength, int targetLength, int index,
                   float* vector) {
    const int baseVectors = memLength - targetLength + 1;
    if (index < baseVectors) {
        std::copy_n(section + memLength - targetLength - index, targetLength, vector);
        return;
    }
    // Delays 20 to 39: the newest `delay` samples repeated, the seam cross-faded
    // with the samples just before them.
    const int delay = kSubblock - kAugmentedVectors + (index - baseVectors);
    const float* period = section + memLength - delay;
    const int head = delay - kCrossfade;
    std::copy_n(period, head, vector);
    for (int j = 0; j < kCrossfade; ++j) {
        const float w = 0.2F * static_cast<float>(j);
        vector[head + j] = w * period[j - kCrossfade] + (1.0F - w) * period[head + j];
    }
    std::copy_n(period, targetLength - delay, vector + delay);
}

int WideIndex(int narrowIndex) {
    const int section = kNarrowDelays + kAugmentedVectors;
    const int wideSection = kCodebookMemory - kSubblock + 1 + kAugmentedVectors;
    const int wideBase = kCodebookMemory - kSubblock + 1;
    const int offset = narrowIndex >= section ? wideSection : 0;
    const int within = narrowIndex % section;
    return offset + (within < kNarrowDelays ? within : wideBase + within - kNarrowDelays);
}

int NarrowIndex(int wideIndex) {
    const int wideSection = kCodebookMemory - kSubblock + 1 + kAugmentedVectors;
    const int wideBase = kCodebookMemory - kSubblock + 1;
    const int offset = wideIndex >= wideSection ? kNarrowDelays + kAugmentedVectors : 0;
    const int within = wideIndex % wideSection;
    if (within < kNarrowDelays) return offset + within;
    if (within >= wideBase) return offset + kNarrowDelays + within - wideBase;
    return -1;
}

void DequantizeGains(const int indices[kStages], float gains[kStages]) {
    float previous = 0.0F;
    for (int s = 0; s < kStages; ++s) {
        int size = 0;
        const float* table = GainTable(s, &size);
        gains[s] = GainScale(s, previous) * table[std::clamp(indices[s], 0, size - 1)];
        previous = gains[s];
    }
}

int QuantizeGain(int stage, float previousGain, float gain, float* quantized) {
    int size = 0;
    const float* table = GainTable(stage, &size);
    const float scale = GainScale(stage, previousGain);
    int best = 0;
    float bestError = std::fabs(gain - scale * table[0]);
    for (int i = 1; i < size; ++i) {
        const float error = std::fabs(gain - scale * table[i]);
        if (error < bestError) {
            bestError = error;
            best = i;
        }
    }
    *quantized = scale * table[best];
    return best;
}

void ConstructTarget(const float* memory, int memLength, int targetLength,
                     const int indices[kStages], const int gainIndices[kStages], float* out) {
    float expanded[kCodebookMemory];
    ExpandMemory(memory, memLength, expanded);
    float gains[kStages];
    DequantizeGains(gainIndices, gains);
    const int section = CodebookSectionSize(memLength, targetLength);
    std::fill_n(out, targetLength, 0.0F);
    for (int s = 0; s < kStages; ++s) {
        float vector[kSubblock];
        const int index = indices[s];
        if (index < section) {
            SectionVector(memory, memLength, targetLength, index, vector);
        } else {
            SectionVector(expanded, memLength, targetLength, index - section, vector);
        }
        for (int i = 0; i < targetLength; ++i) out[i] += gains[s] * vector[i];
    }
}

}  // namespace CrvMedia::Ilbc
