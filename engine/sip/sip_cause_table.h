#pragma once

#include <cstdint>

// Q.850 cause values for SIP final status codes, as reported in failure,
// reject and hang-up events. Codes the table lacks give 31 (normal,
// unspecified).
class SipCauseTable {
  public:
    static constexpr std::int32_t kNormalClearing = 16;
    static constexpr std::int32_t kUnspecified = 31;
    // The call's media could not be set up (no RTP port could be bound).
    static constexpr std::int32_t kResourceUnavailable = 47;

    static std::int32_t CauseFor(int statusCode);
};
