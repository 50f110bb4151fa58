#include "object_id_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(ObjectIdCounter, CountsFromZeroAndSkipsMinusOne) {
    ObjectIdCounter fresh;
    EXPECT_EQ(fresh.take(), 0);
    EXPECT_EQ(fresh.take(), 1);

    ObjectIdCounter nearNone(-2);
    EXPECT_EQ(nearNone.take(), -2);
    EXPECT_EQ(nearNone.take(), 0) << "-1 means no object to the client";
    EXPECT_EQ(nearNone.take(), 1);

    ObjectIdCounter atTop(INT32_MAX);
    EXPECT_EQ(atTop.take(), INT32_MAX);
    EXPECT_EQ(atTop.take(), INT32_MIN) << "wraps without overflow";
}

TEST(ObjectIdCounter, ConcurrentTakersNeverShareAnId) {
    ObjectIdCounter counter;
    constexpr int kThreads = 4;
    constexpr int kEach = 5000;
    std::vector<std::vector<int32_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                taken[static_cast<std::size_t>(t)].push_back(counter.take());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<int32_t> all;
    for (const auto& ids : taken) {
        all.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(*all.rbegin(), kThreads * kEach - 1);
}

TEST(ObjectIdCounter, ProcessCounterIsShared) {
    const int32_t first = NextObjectId().take();
    EXPECT_EQ(NextObjectId().take(), first + 1);
}

}  // namespace
