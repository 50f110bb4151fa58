#include "ilbc/ilbc_encoder.h"

#include <algorithm>

#include "ilbc/codebook_search.h"
#include "ilbc/coded_target.h"
#include "ilbc/frame_parameters.h"
#include "ilbc/ilbc_tables.h"
#include "ilbc/lpc_analysis.h"
#include "ilbc/lpc_filters.h"
#include "ilbc/lsf.h"
#include "ilbc/start_state.h"

namespace CrvMedia::Ilbc {
namespace {

constexpr int kStride = kOrder + 1;
constexpr float kWeightingChirp = 0.4222F;

// 1/A(z/chirp) over memory and target together from zero state.
void Weight(const float* weighting, const float* memory, int memLength, const float* target,
            int length, float* weightedMemory, float* weightedTarget) {
    float signal[kCodebookMemory + kSubblock];
    std::copy_n(memory, memLength, signal);
    std::copy_n(target, length, signal + memLength);
    SynthesisFilter(weighting, signal, memLength + length, nullptr);
    std::copy_n(signal, memLength, weightedMemory);
    std::copy_n(signal + memLength, length, weightedTarget);
}

}  // namespace

IlbcEncoder::IlbcEncoder(const Mode& mode)
    : mode_(mode), highPass_(kHighPassInZeros, kHighPassInPoles) {
    std::copy_n(kLsfMean, kOrder, lsfPrevious_);
    std::copy_n(kLsfMean, kOrder, lsfQuantizedPrevious_);
}

void IlbcEncoder::Encode(const float* speech, uint8_t* frame) {
    const int length = mode_.blockLength;
    std::copy(buffer_ + length, buffer_ + kBuffer, buffer_);
    float* current = buffer_ + kBuffer - length;
    highPass_.Run(speech, current, length);

    // LSF sets: for 30 ms one centred on the second sub-block (Hann window over
    // the look-back and most of the frame) and one on the fifth; for 20 ms only
    // the asymmetric one.
    FrameParameters params;
    float lsf[2 * kOrder];
    float quantized[2 * kOrder];
    for (int set = 0; set < mode_.lsfSets; ++set) {
        float a[kStride];
        const bool hann = mode_.lsfSets == 2 && set == 0;
        AnalyseLpc(hann ? buffer_ : buffer_ + kLookback, hann ? kHannWindow : kAsymmetricWindow,
                   kMaxBlock, a);
        LpcToLsf(a, lsf + set * kOrder);
        QuantizeLsf(lsf + set * kOrder, params.lsf + set * kLsfSplits, quantized + set * kOrder);
        StabilizeLsf(quantized + set * kOrder);
    }
    float lpc[kMaxSubblocks * kStride];
    float lpcQuantized[kMaxSubblocks * kStride];
    SubblockLpc(mode_, lsfPrevious_, lsf, lpc);
    SubblockLpc(mode_, lsfQuantizedPrevious_, quantized, lpcQuantized);
    std::copy_n(lsf + (mode_.lsfSets - 1) * kOrder, kOrder, lsfPrevious_);
    std::copy_n(quantized + (mode_.lsfSets - 1) * kOrder, kOrder, lsfQuantizedPrevious_);
    float weighting[kMaxSubblocks * kStride];
    for (int k = 0; k < mode_.subblocks; ++k) {
        BandwidthExpand(lpc + k * kStride, kWeightingChirp, weighting + k * kStride);
    }

    float residual[kMaxBlock];
    for (int k = 0; k < mode_.subblocks; ++k) {
        AnalysisFilter(lpcQuantized + k * kStride, current + k * kSubblock, kSubblock,
                       residual + k * kSubblock, analysisMemory_);
    }

    // The decoder's view of the excitation, grown target by target.
    float decoded[kMaxBlock] = {};
    SelectStartState(mode_, residual, &params);
    const int stateSubblock = params.start - 1;
    EncodeStartState(mode_, residual, lpcQuantized + stateSubblock * kStride,
                     weighting + stateSubblock * kStride, &params,
                     decoded + StateBegin(mode_, params.start, params.stateFirst));

    CodedTarget targets[1 + kMaxCodedSubblocks];
    const int count = CodingOrder(mode_, params.start, params.stateFirst, targets);
    for (int t = 0; t < count; ++t) {
        const CodedTarget& target = targets[t];
        float memory[kCodebookMemory];
        float goal[kSubblock];
        GatherMemory(decoded, length, target, memory);
        GatherTarget(residual, target, goal);
        float weightedMemory[kCodebookMemory];
        float weightedGoal[kSubblock];
        Weight(weighting + (target.begin / kSubblock) * kStride, memory, target.memLength, goal,
               target.length, weightedMemory, weightedGoal);
        int* indices = target.slot < 0 ? params.shortIndex : params.index[target.slot];
        int* gains = target.slot < 0 ? params.shortGain : params.gain[target.slot];
        SearchCodebook(weightedMemory, weightedGoal, target, indices, gains);
        DecodeTarget(target, indices, gains, length, decoded);
    }
    PackFrame(mode_, params, frame);
}

}  // namespace CrvMedia::Ilbc
