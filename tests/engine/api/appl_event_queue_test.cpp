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

#include "appl_event_handler.h"

namespace {

// Records the call ids of CallRinging events and runs an optional reaction
// inside the callback, as a client handler would.
class RingingRecorder final : public ApplEventHandler {
 public:
  std::vector<int32_t> rung;
  std::function<void(int32_t)> reaction;

  void CallRinging(int32_t callId) override {
    rung.push_back(callId);
    if (reaction) {
      reaction(callId);
    }
  }

  void UserRegistered(int32_t, const char*, int32_t, int32_t) override {}
  void UserUnregistered(int32_t) override {}
  void UserRegistrationFailure(int32_t, int32_t, int32_t) override {}
  void IMSubscriberAdd(int32_t, const char*) override {}
  void IMSubscriberDel(int32_t) override {}
  void IMSubsriberFailure(int32_t, const char*) override {}
  void IMRegistered(int32_t, const char*) override {}
  void IMUnregistered(int32_t) override {}
  void IMRegistrationFailure(int32_t, const char*) override {}
  void IMBuddyStatusChanged(int32_t, int32_t) override {}
  void IMBuddyReceivedMessage(int32_t, const char*) override {}
  void IMUnknownBuddyReceivedMessage(const char*, const char*) override {}
  void IMBuddyMessageFailure(int32_t, const char*) override {}
  void CallCreate(int32_t, int32_t, const char*) override {}
  void CallCreated(int32_t, int32_t, const char*) override {}
  void CallAccept(int32_t, int32_t, int32_t) override {}
  void EarlyMedia(int32_t, int32_t) override {}
  void CallCodecNegotiated(int32_t, int32_t) override {}
  void CallReject(int32_t, int32_t) override {}
  void CallHold(int32_t) override {}
  void CallUnhold(int32_t) override {}
  void CallHangup(int32_t, int32_t) override {}
  void CallTransfer(int32_t, const char*) override {}
  void CallTransferSucceeded(int32_t) override {}
  void CallTransferFailure(int32_t, int32_t) override {}
  void CallRecvAudio(int32_t, RingovaAudioBuffer*) override {}
  void CallSendAudio(int32_t, RingovaAudioBuffer*) override {}
  void CallRecvDTMF(int32_t, uint8_t) override {}
  void CallAudioLevels(int32_t, double, double) override {}
  void CallCodecChanged(int32_t, int32_t) override {}
  void CallFailure(int32_t, int32_t) override {}
  void UnknownCall(int32_t, const char*, const char*) override {}
  void CallLeftConference(int32_t, int32_t) override {}
  void AudioDeviceAdded(const char*, int32_t, uint8_t) override {}
  void AudioDeviceRemoved(const char*) override {}
  void AudioInputLevelChange(uint8_t, double) override {}
  void AudioOutputLevelChange(uint8_t, double) override {}
  void AudioMicBoostChanged(uint8_t, int32_t) override {}
  void StunNetworkDiscovered(int32_t, int32_t) override {}
  void StunPortReady(int32_t, int32_t, void*, int32_t) override {}
  void DebugLog(const char*) override {}
  void GeneralFailure(int32_t, const char*) override {}
};

std::unique_ptr<ApplEvent> ringing(int32_t callId) {
  auto event = std::make_unique<ApplEvent>(EventKind::CallRinging);
  event->setNumber(0, callId);
  return event;
}

TEST(ApplEventQueue, RefusesNullAndKeepsPostingOrder) {
  RingingRecorder handler;
  ApplEventQueue queue(handler);
  EXPECT_EQ(queue.post(nullptr), -1);
  for (int32_t id = 0; id < 5; ++id) {
    EXPECT_EQ(queue.post(ringing(id)), 0);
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
