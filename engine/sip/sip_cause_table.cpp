#include "sip_cause_table.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Sorted by status code.
constexpr std::array<std::pair<int, std::int32_t>, 36> kCauses{{
    {400, 127}, {401, 57},  {402, 21},  {403, 57},  {404, 3},   {405, 127}, {406, 127}, {407, 21},
    {408, 102}, {409, 41},  {410, 1},   {411, 127}, {413, 127}, {414, 127}, {415, 79},  {420, 127},
    {480, 18},  {481, 127}, {482, 127}, {483, 127}, {484, 28},  {485, 1},   {486, 17},  {487, 127},
    {488, 127}, {500, 41},  {501, 79},  {502, 38},  {503, 63},  {504, 102}, {505, 127}, {580, 47},
    {600, 17},  {603, 21},  {604, 1},   {606, 58},
}};

}  // namespace

std::int32_t SipCauseTable::CauseFor(int statusCode) {
    const auto it =
        std::lower_bound(kCauses.begin(), kCauses.end(), statusCode,
                         [](const auto& entry, int code) { return entry.first < code; });
    return it != kCauses.end() && it->first == statusCode ? it->second : kUnspecified;
}
