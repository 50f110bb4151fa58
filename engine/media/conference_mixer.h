#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "media/conference_peer.h"

namespace CrvMedia {

// The conference's mixing rule: every participant hears the power-weighted
// mix of all the others and never itself. For each sample position the
// output of peer k is
//
//   (sum over j != k of sign(x_j) * x_j^2) / (sum over j != k of |x_j|)
//
// with truncating integer division, or 0 when that denominator is 0. The
// numerators are summed in 64 bits (16 full-scale squares need 35), so no
// sum can overflow; the quotient never exceeds the loudest other talker's
// magnitude, so the result always fits a sample and a single other talker
// is passed unchanged.
//
// Threads: the caller holds the conference's lock. No allocation.
class ConferenceMixer {
  public:
    static constexpr std::size_t kMaxPeers = 16;

    // Fills every peer's output from the inputs of the others (the first
    // `samples` of each, at most ConferencePeer::kBufferSamples).
    static void Mix(std::span<ConferencePeer* const> peers, int32_t samples);
    // One step of a conference: every peer collects, the inputs are mixed,
    // every peer delivers.
    static void Step(std::span<ConferencePeer* const> peers, int32_t samples, uint16_t rate);
};

}  // namespace CrvMedia
