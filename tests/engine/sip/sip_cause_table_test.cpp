#include "sip_cause_table.h"

#include <gtest/gtest.h>

namespace {

TEST(SipCauseTableTest, StatusCodesMapToQ850Causes) {
    const std::pair<int, std::int32_t> cases[] = {
        {400, 127},
        {401, 57},
        {403, 57},
        {404, 3},
        {407, 21},
        {408, 102},
        {415, 79},
        {480, 18},
        {484, 28},
        {486, 17},
        {487, 127},
        {503, 63},
        {504, 102},
        {600, 17},
        {603, 21},
        {606, 58},
        // Codes the table lacks, between, below and above its entries.
        {412, 31},
        {499, 31},
        {200, 31},
        {699, 31},
    };
    for (const auto& [status, cause] : cases) {
        EXPECT_EQ(SipCauseTable::CauseFor(status), cause) << status;
    }
}

}  // namespace
