#include "ilbc/ilbc_decoder.h"

#include <algorithm>

#include "ilbc/coded_target.h"
#include "ilbc/ilbc_tables.h"
#include "ilbc/lpc_filters.h"
#include "ilbc/lsf.h"
#include "ilbc/start_state.h"

namespace CrvMedia::Ilbc {
namespace {

constexpr int kStride = kOrder + 1;

}  // namespace

IlbcDecoder::IlbcDecoder(const Mode& mode)
    : mode_(mode),
      enhancer_(mode),
      concealer_(mode),
      highPass_(kHighPassOutZeros, kHighPassOutPoles) {
    std::copy_n(kLsfMean, kOrder, lsfPrevious_);
    for (int k = 0; k < kMaxSubblocks; ++k) LsfToLpc(kLsfMean, lpcPrevious_ + k * kStride);
}

void IlbcDecoder::DecodeExcitation(const FrameParameters& params, const float* lpc,
                                   float* excitation) const {
    std::fill_n(excitation, mode_.blockLength, 0.0F);
    DecodeStartState(mode_, params, lpc + (params.start - 1) * kStride,
                     excitation + StateBegin(mode_, params.start, params.stateFirst));
    CodedTarget targets[1 + kMaxCodedSubblocks];
    const int count = CodingOrder(mode_, params.start, params.stateFirst, targets);
    for (int t = 0; t < count; ++t) {
        const CodedTarget& target = targets[t];
        const bool isShort = target.slot < 0;
        DecodeTarget(target, isShort ? params.shortIndex : params.index[target.slot],
                     isShort ? params.shortGain : params.gain[target.slot], mode_.blockLength,
                     excitation);
    }
}

void IlbcDecoder::Synthesise(const float* excitation, const float* lpc, float* out) {
    float enhanced[kMaxBlock];
    enhancer_.Process(excitation, enhanced);
    // The enhancer's delay shifts the excitation against the frame's filters:
    // its first sub-blocks still belong to the previous frame.
    const int lagging = mode_.enhancerDelay / kSubblock;
    for (int k = 0; k < mode_.subblocks; ++k) {
        const float* a = k < lagging ? lpcPrevious_ + (mode_.subblocks - lagging + k) * kStride
                                     : lpc + (k - lagging) * kStride;
        SynthesisFilter(a, enhanced + k * kSubblock, kSubblock, synthesisMemory_);
    }
    std::copy_n(lpc, mode_.subblocks * kStride, lpcPrevious_);
    highPass_.Run(enhanced, out, mode_.blockLength);
}

bool IlbcDecoder::Decode(const uint8_t* frame, float* out) {
    FrameParameters params;
    if (!UnpackFrame(mode_, frame, &params)) {
        Conceal(out);
        return false;
    }
    float lsf[2 * kOrder];
    for (int set = 0; set < mode_.lsfSets; ++set) {
        DequantizeLsf(params.lsf + set * kLsfSplits, lsf + set * kOrder);
        StabilizeLsf(lsf + set * kOrder);
    }
    float lpc[kMaxSubblocks * kStride];
    SubblockLpc(mode_, lsfPrevious_, lsf, lpc);
    std::copy_n(lsf + (mode_.lsfSets - 1) * kOrder, kOrder, lsfPrevious_);

    float excitation[kMaxBlock];
    DecodeExcitation(params, lpc, excitation);
    concealer_.Remember(excitation, lpc + (mode_.subblocks - 1) * kStride);
    Synthesise(excitation, lpc, out);
    return true;
}

void IlbcDecoder::Conceal(float* out) {
    float excitation[kMaxBlock];
    float lpc[kMaxSubblocks * kStride];
    concealer_.Conceal(enhancer_.LastPeriod(), excitation, lpc);
    for (int k = 1; k < mode_.subblocks; ++k) std::copy_n(lpc, kStride, lpc + k * kStride);
    Synthesise(excitation, lpc, out);
}

}  // namespace CrvMedia::Ilbc
