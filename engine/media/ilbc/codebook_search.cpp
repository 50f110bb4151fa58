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

constexpr int kMaxCodebook = 2 * (kCodebookMemory - kSubblock + 1 + kAugmentedVectors);

// Vector index of the codebook: a base vector is read in place, an augmented one
// is built in scratch.
const float* CodebookVector(const float* memory, const float* expanded, int memLength, int length,
                            int index, float* scratch) {
    const int section = CodebookSectionSize(memLength, length);
    const float* source = index < section ? memory : expanded;
    const int within = index < section ? index : index - section;
    if (within <= memLength - length) return source + memLength - length - within;
    SectionVector(source, memLength, length, within, scratch);
    return scratch;
}

// Dot products of every base vector of one section with target (or with
// itself, target null), indexed as the codebook is. Sliding along the memory
// with the vector sample as the outer loop vectorises across delays while each
// sum keeps its order.
void CorrelateBaseVectors(const float* source, int memLength, int length, const float* target,
                          float* dots) {
    const int starts = memLength - length + 1;
    float byStart[kCodebookMemory] = {};
    for (int i = 0; i < length; ++i) {
        const float* from = source + i;
        if (target != nullptr) {
            const float t = target[i];
            for (int j = 0; j < starts; ++j) byStart[j] += t * from[j];
        } else {
            for (int j = 0; j < starts; ++j) byStart[j] += from[j] * from[j];
        }
    }
    for (int k = 0; k < starts; ++k) dots[k] = byStart[starts - 1 - k];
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

    // The vectors are the same in every stage, and so are their energies.
    float energies[kMaxCodebook];
    CorrelateBaseVectors(weightedMemory, memLength, length, nullptr, energies);
    CorrelateBaseVectors(expanded, memLength, length, nullptr, energies + section);
    float scratch[kSubblock];
    for (int index = 0; index < size; ++index) {
        const int within = index < section ? index : index - section;
        if (within <= memLength - length) continue;
        const float* vector =
            CodebookVector(weightedMemory, expanded, memLength, length, index, scratch);
        float energy = 0.0F;
        for (int i = 0; i < length; ++i) energy += vector[i] * vector[i];
        energies[index] = energy;
    }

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
        float dots[kMaxCodebook];
        CorrelateBaseVectors(weightedMemory, memLength, length, residual, dots);
        CorrelateBaseVectors(expanded, memLength, length, residual, dots + section);
        for (int index = 0; index < size; ++index) {
            const float energy = energies[index];
            if (energy <= 0.0F || !Searchable(target, s, index, memLength)) continue;
            const int within = index < section ? index : index - section;
            float dot = dots[index];
            if (within > memLength - length) {
                const float* vector =
                    CodebookVector(weightedMemory, expanded, memLength, length, index, scratch);
                dot = 0.0F;
                for (int i = 0; i < length; ++i) dot += residual[i] * vector[i];
            }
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
        const float* vector =
            CodebookVector(weightedMemory, expanded, memLength, length, best, scratch);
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
