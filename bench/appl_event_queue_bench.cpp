// Cost of moving engine events to the client: a post from an engine thread
// and its delivery in a poll, with and without a text to copy and free.

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "appl_event_queue.h"
#include "application_handlers.h"
#include "callback_table.h"

namespace {

void onHangup(int32_t callId, int32_t cause) {
    benchmark::DoNotOptimize(callId + cause);
}
void onText(int32_t callId, const char* text) {
    benchmark::DoNotOptimize(callId + text[0]);
}

void PostAndPoll(benchmark::State& state) {
    CallbackTable table;
    table.set<RingovaCallHangupCbk>(22, &onHangup);
    table.set<RingovaCallRecvTextCbk>(33, &onText);
    ApplicationHandlers handlers(table);
    ApplEventQueue queue(handlers);
    const bool withText = state.range(0) != 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            auto event = std::make_unique<ApplEvent>(withText ? EventKind::CallRecvText
                                                              : EventKind::CallHangup);
            event->setNumber(0, i);
            if (withText) {
                event->setText(2, "a chat message of ordinary length");
            } else {
                event->setNumber(2, 16);
            }
            queue.post(std::move(event));
        }
        queue.dispatch();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(PostAndPoll)->Arg(0)->Arg(1);

// One engine thread posts without pause while the client thread polls.
void PollWhileAThreadPosts(benchmark::State& state) {
    CallbackTable table;
    table.set<RingovaCallHangupCbk>(22, &onHangup);
    ApplicationHandlers handlers(table);
    ApplEventQueue queue(handlers);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            auto event = std::make_unique<ApplEvent>(EventKind::CallHangup);
            queue.post(std::move(event));
        }
    });
    for (auto _ : state) {
        queue.dispatch();
    }
    stop = true;
    producer.join();
}
BENCHMARK(PollWhileAThreadPosts);

}  // namespace

BENCHMARK_MAIN();
