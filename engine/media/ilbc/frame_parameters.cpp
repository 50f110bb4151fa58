#include "ilbc/frame_parameters.h"

#include "ilbc/codebook.h"

namespace CrvMedia::Ilbc {
namespace {

constexpr int kClasses = 3;

// Bits of one index in each sensitivity class; the most significant bits go to
// the first class that has any.
struct ClassBits {
    uint8_t bits[kClasses];
};

struct BitAllocation {
    ClassBits lsf[2 * kLsfSplits];
    ClassBits start;
    ClassBits stateFirst;
    ClassBits scale;
    ClassBits state;
    ClassBits shortIndex[kStages];
    ClassBits shortGain[kStages];
    ClassBits index[kMaxCodedSubblocks][kStages];
    ClassBits gain[kMaxCodedSubblocks][kStages];
};

constexpr BitAllocation kBits20{
    {{6, 0, 0}, {7, 0, 0}, {7, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {2, 0, 0},
    {1, 0, 0},
    {6, 0, 0},
    {0, 1, 2},
    {{6, 0, 1}, {0, 0, 7}, {0, 0, 7}},
    {{2, 0, 3}, {1, 1, 2}, {0, 0, 3}},
    {{{7, 0, 1}, {0, 0, 7}, {0, 0, 7}},
     {{0, 0, 8}, {0, 0, 8}, {0, 0, 8}},
     {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
     {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    {{{1, 2, 2}, {1, 1, 2}, {0, 0, 3}},
     {{1, 1, 3}, {0, 2, 2}, {0, 0, 3}},
     {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
     {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
};

constexpr BitAllocation kBits30{
    {{6, 0, 0}, {7, 0, 0}, {7, 0, 0}, {6, 0, 0}, {7, 0, 0}, {7, 0, 0}},
    {3, 0, 0},
    {1, 0, 0},
    {6, 0, 0},
    {0, 1, 2},
    {{4, 2, 1}, {0, 0, 7}, {0, 0, 7}},
    {{1, 1, 3}, {1, 1, 2}, {0, 0, 3}},
    {{{6, 1, 1}, {0, 0, 7}, {0, 0, 7}},
     {{0, 7, 1}, {0, 0, 8}, {0, 0, 8}},
     {{0, 7, 1}, {0, 0, 8}, {0, 0, 8}},
     {{0, 7, 1}, {0, 0, 8}, {0, 0, 8}}},
    {{{1, 2, 2}, {1, 2, 1}, {0, 0, 3}},
     {{0, 2, 3}, {0, 2, 2}, {0, 0, 3}},
     {{0, 1, 4}, {0, 1, 3}, {0, 0, 3}},
     {{0, 1, 4}, {0, 1, 3}, {0, 0, 3}}},
};

// Visits every index of the frame in bitstream order for one class.
template <typename Visit>
void ForEachIndex(const Mode& mode, const BitAllocation& a, FrameParameters& p, Visit visit) {
    for (int i = 0; i < 2 * kLsfSplits; ++i) visit(p.lsf[i], a.lsf[i]);
    visit(p.start, a.start);
    visit(p.stateFirst, a.stateFirst);
    visit(p.scale, a.scale);
    for (int i = 0; i < mode.stateShort; ++i) visit(p.state[i], a.state);
    for (int s = 0; s < kStages; ++s) visit(p.shortIndex[s], a.shortIndex[s]);
    for (int s = 0; s < kStages; ++s) visit(p.shortGain[s], a.shortGain[s]);
    for (int k = 0; k < mode.codedSubblocks; ++k) {
        for (int s = 0; s < kStages; ++s) visit(p.index[k][s], a.index[k][s]);
    }
    for (int k = 0; k < mode.codedSubblocks; ++k) {
        for (int s = 0; s < kStages; ++s) visit(p.gain[k][s], a.gain[k][s]);
    }
}

// Bits below the ones of class c in an index.
int BitsAfter(const ClassBits& b, int c) {
    int below = 0;
    for (int k = c + 1; k < kClasses; ++k) below += b.bits[k];
    return below;
}

class BitWriter {
  public:
    explicit BitWriter(uint8_t* out) : out_(out) {}
    void Put(unsigned value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if ((value >> i) & 1U) out_[at_ / 8] |= static_cast<uint8_t>(0x80U >> (at_ % 8));
            ++at_;
        }
    }

  private:
    uint8_t* out_;
    int at_ = 0;
};

class BitReader {
  public:
    explicit BitReader(const uint8_t* in) : in_(in) {}
    unsigned Get(int bits) {
        unsigned value = 0;
        for (int i = 0; i < bits; ++i) {
            value = (value << 1) | ((in_[at_ / 8] >> (7 - at_ % 8)) & 1U);
            ++at_;
        }
        return value;
    }

  private:
    const uint8_t* in_;
    int at_ = 0;
};

const BitAllocation& Allocation(const Mode& mode) {
    return mode.milliseconds == 20 ? kBits20 : kBits30;
}

}  // namespace

void PackFrame(const Mode& mode, const FrameParameters& params, uint8_t* out) {
    for (int i = 0; i < mode.bytes; ++i) out[i] = 0;
    FrameParameters p = params;
    BitWriter writer(out);
    for (int c = 0; c < kClasses; ++c) {
        ForEachIndex(mode, Allocation(mode), p, [&](int& value, const ClassBits& b) {
            if (b.bits[c] == 0) return;
            const unsigned v = static_cast<unsigned>(value) >> BitsAfter(b, c);
            writer.Put(v & ((1U << b.bits[c]) - 1U), b.bits[c]);
        });
    }
    // The last bit, the empty-frame indicator, stays zero.
}

bool UnpackFrame(const Mode& mode, const uint8_t* in, FrameParameters* params) {
    FrameParameters p;
    ForEachIndex(mode, Allocation(mode), p, [](int& value, const ClassBits&) { value = 0; });
    BitReader reader(in);
    for (int c = 0; c < kClasses; ++c) {
        ForEachIndex(mode, Allocation(mode), p, [&](int& value, const ClassBits& b) {
            if (b.bits[c] == 0) return;
            value |= static_cast<int>(reader.Get(b.bits[c]) << BitsAfter(b, c));
        });
    }
    if ((in[mode.bytes - 1] & 1U) != 0) return false;
    if (p.start < 1 || p.start >= mode.subblocks) return false;
    const int shortTarget = mode.ShortTarget();
    for (int s = 0; s < kStages; ++s) {
        if (p.shortIndex[s] >= CodebookSize(kShortMemory, shortTarget)) return false;
    }
    *params = p;
    return true;
}

}  // namespace CrvMedia::Ilbc
