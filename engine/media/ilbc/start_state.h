#pragma once

#include "ilbc/frame_parameters.h"
#include "ilbc/ilbc_mode.h"

namespace CrvMedia::Ilbc {

// The scalar-coded part of the start state. Samples are spread by an all-pass
// filter built from the quantised LPC of the state's first sub-block before
// quantisation, which evens out their amplitudes; decoding undoes it by filtering
// time-reversed.

// First sample of the scalar-coded part within the frame.
int StateBegin(const Mode& mode, int start, int stateFirst);

void DecodeStartState(const Mode& mode, const FrameParameters& params, const float* lpc,
                      float* state);

// Chooses start and stateFirst from the residual's energy, quantises the state
// samples (scale and state of params) and writes what the decoder will rebuild.
// weighting holds the perceptual weighting polynomials of the state's two
// sub-blocks, one after the other.
void EncodeStartState(const Mode& mode, const float* residual, const float* lpc,
                      const float* weighting, FrameParameters* params, float* decoded);

// Picks the start position and which end of the two sub-blocks is scalar-coded.
void SelectStartState(const Mode& mode, const float* residual, FrameParameters* params);

}  // namespace CrvMedia::Ilbc
