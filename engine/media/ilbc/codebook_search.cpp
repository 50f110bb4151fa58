#include "ilbc/codebook_search.h"

#include <algorithm>
#include <cmath>

#include "ilbc/codebook.h"
#include "ilbc/ilbc_tables.h"

namespace CrvMedia::Ilbc {
namespace {

constexpr float kMaxGain = 1.3F;
constexpr int kShortSearch = 58;  // delays searched for the short target, per section
constexpr int kGainLevels = 32;

bool Searchable(const CodedTarget& target, int stage, int index, int memLength) {
    const int section = CodebookSectionSize(memLength, target.length);
    const int within = index % section;
    if (target.slot < 0) return within < kShortSearch;
    if (target.slot == 0 && stage > 0) return NarrowIndex(index) >= 0;
    return true;
}

}  // namespace

void SearchCodebook(const float* weightedMemory, const float* weightedTarget,
                    const CodedTarget& target, int indices[kStages], int gainIndices[kStages]) {
    const int memLength = target.memLength;
    const int length = target.length;
    float expanded[kCodebookMemory];
    ExpandMemory(weightedMemory, memLength, expanded);
    const int section = CodebookSectionSize(memLength, length);
    const int size = CodebookSize(memLength, length);

    float residual[kSubblock];
    std::copy_n(weightedTarget, length, residual);
    float coded[kSubblock] = {};
    float gains[kStages] = {};
    float previous = 0.0F;
    float searchedFirst = 0.0F;
    for (int s = 0; s < kStages; ++s) {
        int best = 0;
        float bestMeasure = -1.0F;
        float bestGain = 0.0F;
        float vector[kSubblock];
        for (int index = 0; index < size; ++index) {
            if (!Searchable(target, s, index, memLength)) continue;
            if (index < section) {
                SectionVector(weightedMemory, memLength, length, index, vector);
            } else {
                SectionVector(expanded, memLength, length, index - section, vector);
            }
            float dot = 0.0F;
            float energy = 0.0F;
            for (int i = 0; i < length; ++i) {
                dot += residual[i] * vector[i];
                energy += vector[i] * vector[i];
            }
            if (energy <= 0.0F) continue;
            const float gain = dot / energy;
            if (std::fabs(gain) >= kMaxGain || (s == 0 && dot <= 0.0F)) continue;
            const float measure = dot * gain;
            if (measure > bestMeasure) {
                bestMeasure = measure;
                best = index;
                bestGain = gain;
            }
        }
        indices[s] = best;
        if (s == 0) searchedFirst = bestGain;
        gainIndices[s] =
            QuantizeGain(s, previous, s == 0 ? std::max(bestGain, 0.0F) : bestGain, &gains[s]);
        previous = gains[s];
        if (best < section) {
            SectionVector(weightedMemory, memLength, length, best, vector);
        } else {
            SectionVector(expanded, memLength, length, best - section, vector);
        }
        for (int i = 0; i < length; ++i) {
            residual[i] -= gains[s] * vector[i];
            coded[i] += gains[s] * vector[i];
        }
    }

    // Raise the first gain (the later ones scale with it) while the coded
    // energy stays below the target's, to at most twice the gain the search found.
    float targetEnergy = 0.0F;
    float codedEnergy = 0.0F;
    for (int i = 0; i < length; ++i) {
        targetEnergy += weightedTarget[i] * weightedTarget[i];
        codedEnergy += coded[i] * coded[i];
    }
    if (gains[0] > 0.0F) {
        int level = gainIndices[0];
        while (level + 1 < kGainLevels) {
            const float candidate = kGainLevels5[level + 1];
            if (candidate > 2.0F * searchedFirst) break;
            if (codedEnergy * candidate * candidate / (gains[0] * gains[0]) >= targetEnergy) break;
            ++level;
        }
        gainIndices[0] = level;
    }
    if (target.slot == 0) {
        for (int s = 1; s < kStages; ++s) indices[s] = NarrowIndex(indices[s]);
    }
}

}  // namespace CrvMedia::Ilbc
