#include "local_addresses.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

std::vector<TIPAddr> Table(std::initializer_list<uint32_t> addresses) {
    std::vector<TIPAddr> table;
    for (uint32_t address : addresses) table.push_back({address, 1, 0, 0, 65535});
    return table;
}

TEST(LocalAddresses, ChoosesThePublicAddressElseTheFirstPrivateOneNeverLoopback) {
    struct Case {
        const char* what;
        std::vector<TIPAddr> table;
        uint32_t chosen;
    };
    const Case cases[] = {
        {"empty table", {}, 0},
        {"loopback and unset only", Table({Ip(127, 0, 0, 1), 0}), 0},
        {"public after private", Table({Ip(192, 168, 1, 10), Ip(203, 0, 113, 5)}),
         Ip(203, 0, 113, 5)},
        {"all private: first listed", Table({Ip(127, 0, 0, 1), Ip(172, 20, 0, 1), Ip(10, 1, 2, 3)}),
         Ip(172, 20, 0, 1)},
        {"172.32 is public", Table({Ip(10, 0, 0, 1), Ip(172, 32, 0, 1)}), Ip(172, 32, 0, 1)},
        {"172.15 is public", Table({Ip(192, 168, 0, 1), Ip(172, 15, 255, 1)}), Ip(172, 15, 255, 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TLocalAddresses::ChooseLocalAddress(c.table), c.chosen) << c.what;
    }
}

TEST(LocalAddresses, OnlyTheTablesUsableAddressesAreLocal) {
    const auto table = Table({Ip(127, 0, 0, 1), Ip(192, 168, 1, 10)});
    EXPECT_TRUE(TLocalAddresses::IsLocalAddress(Ip(192, 168, 1, 10), table));
    EXPECT_FALSE(TLocalAddresses::IsLocalAddress(Ip(192, 168, 1, 11), table));
    EXPECT_FALSE(TLocalAddresses::IsLocalAddress(Ip(127, 0, 0, 1), table));
    EXPECT_FALSE(TLocalAddresses::IsLocalAddress(8000, table));
}

TEST(LocalAddresses, TheHostsTableHasItsLoopbackInHostByteOrder) {
    const auto table = TLocalAddresses::LocalAddressList();
    const bool loopback = std::any_of(table.begin(), table.end(), [](const TIPAddr& row) {
        return row.Address == Ip(127, 0, 0, 1) && row.Mask == Ip(255, 0, 0, 0);
    });
    EXPECT_TRUE(loopback);
}

}  // namespace
