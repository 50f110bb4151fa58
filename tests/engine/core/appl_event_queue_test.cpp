// The queue under the conditions the client creates: posts from engine
// threads during a dispatch, callbacks that post, and callbacks that poll
// again from inside a modal loop.

#include "appl_event_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "ringing_recorder.h"

namespace {

TEST(ApplEventQueue, RefusesNullAndKeepsPostingOrder) {
    RingingRecorder handler;
    ApplEventQueue queue(handler);
    EXPECT_EQ(queue.post(nullptr), Result::InvalidArgument);
    for (int32_t id = 0; id < 5; ++id) {
        EXPECT_EQ(queue.post(ringing(id)), Result::Ok);
    }
    queue.dispatch();
    EXPECT_EQ(handler.rung, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST(ApplEventQueue, EventsPostedByACallbackArriveInTheSameDispatch) {
    RingingRecorder handler;
    ApplEventQueue queue(handler);
    handler.reaction = [&](int32_t id) {
        if (id < 3) {
            queue.post(ringing(id + 10));
        }
    };
    queue.post(ringing(1));
    queue.post(ringing(2));
    queue.dispatch();
    EXPECT_EQ(handler.rung, (std::vector<int32_t>{1, 2, 11, 12}));
    EXPECT_EQ(queue.size(), 0U);
}

TEST(ApplEventQueue, NestedDispatchDeliversEachRecordOnce) {
    RingingRecorder handler;
    ApplEventQueue queue(handler);
    int depth = 0;
    int deepest = 0;
    // Like a modal dialog opened in a callback whose timer polls again.
    handler.reaction = [&](int32_t) {
        ++depth;
        deepest = std::max(deepest, depth);
        if (depth < 3) {
            queue.dispatch();
        }
        --depth;
    };
    for (int32_t id = 0; id < 6; ++id) {
        queue.post(ringing(id));
    }
    queue.dispatch();
    std::map<int32_t, int> seen;
    for (const int32_t id : handler.rung) {
        ++seen[id];
    }
    EXPECT_EQ(seen.size(), 6U);
    for (const auto& [id, count] : seen) {
        EXPECT_EQ(count, 1) << "call " << id;
    }
    EXPECT_EQ(deepest, 3);
}

TEST(ApplEventQueue, ProducerThreadsNeverLoseRecords) {
    RingingRecorder handler;
    ApplEventQueue queue(handler);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                queue.post(ringing(t * kPerThread + i));
            }
            --running;
        });
    }
    // The client thread polls while the producers post.
    while (running > 0) {
        queue.dispatch();
        std::this_thread::yield();
    }
    for (auto& producer : producers) {
        producer.join();
    }
    queue.dispatch();
    ASSERT_EQ(handler.rung.size(), static_cast<std::size_t>(kThreads * kPerThread));
    std::vector<int32_t> lastPerThread(kThreads, -1);
    for (const int32_t id : handler.rung) {
        const int thread = id / kPerThread;
        EXPECT_GT(id, lastPerThread[static_cast<std::size_t>(thread)]) << "per-producer order";
        lastPerThread[static_cast<std::size_t>(thread)] = id;
    }
}

TEST(ApplEventQueue, ClosingEndsDeliveryEvenMidDispatch) {
    RingingRecorder handler;
    ApplEventQueue queue(handler);
    handler.reaction = [&](int32_t) { queue.close(); };
    queue.post(ringing(1));
    queue.post(ringing(2));
    queue.dispatch();
    EXPECT_EQ(handler.rung, std::vector<int32_t>{1});
    EXPECT_EQ(queue.post(ringing(3)), Result::NotAvailable);
    EXPECT_EQ(queue.size(), 0U);
}

TEST(ApplEventQueue, DestroyingAQueueReleasesRecordsStillInIt) {
    RingingRecorder handler;
    {
        ApplEventQueue queue(handler);
        auto event = std::make_unique<ApplEvent>(EventKind::UnknownCall);
        event->setText(2, "never delivered").setAudio(3, std::vector<uint8_t>(64, 1));
        queue.post(std::move(event));
    }
    EXPECT_TRUE(handler.rung.empty());
}

}  // namespace
