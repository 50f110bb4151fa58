#pragma once

#include <cstdint>

// Q.850 cause values for SIP final status codes, as reported in failure,
// reject and hang-up events. Codes the table lacks give 31 (normal,
// unspecified).
class SipCauseTable {
  public:
    static constexpr std::int32_t kNormalClearing = 16;
    static constexpr std::int32_t kUnspecified = 31;

    static std::int32_t CauseFor(int statusCode);
};
