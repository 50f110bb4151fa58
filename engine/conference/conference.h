#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "call_conference.h"
#include "media/audio_device_conference_peer.h"
#include "media/audio_media_stream_source.h"
#include "media/conference_mixer.h"
#include "media/conference_peer.h"
#include "media/result.h"

class ApplEventQueue;
class AudioLayer;
class CallManager;

// One conference: the local user (through an endpoint on the sound device,
// while the conference runs) and up to fifteen calls of any technology
// (through their own media sources), mixed by a thread of its own every
// 10 ms so that each hears all the others (ConferenceMixer, on the grid of
// MixingSchedule).
//
// Locks: the conference lock guards the participants, the flags and the
// devices; the mixing thread holds it for each step and for nothing else.
// Calls reach the conference (CallConference) under their own lock, so the
// conference never takes a call's lock or a registry's while it holds its
// own: it decides under its lock and acts on calls after letting go.
//
// Threads: the public members run on the client thread (the exports);
// callSourceChanged and callLeft on whichever thread holds the call.
class Conference final : public CallConference {
  public:
    static constexpr std::int32_t kMaxCalls = CrvMedia::ConferenceMixer::kMaxPeers - 1;
    static constexpr std::uint16_t kSampleRate = 8000;
    static constexpr std::int32_t kStepMs = 10;
    static constexpr std::int32_t kFrameSamples = kSampleRate * kStepMs / 1000;
    static constexpr std::uint8_t kNoDevice = 255;

    // audio may be null (no sound device: the calls still hear each other);
    // levels receives the local user's levels while the conference runs.
    Conference(std::int32_t id, AudioLayer* audio, std::shared_ptr<ApplEventQueue> levels);
    // Expects no call in the conference any more (see ReleaseCalls).
    ~Conference() override;
    Conference(const Conference&) = delete;
    Conference& operator=(const Conference&) = delete;

    std::int32_t id() const { return id_; }

    Result Start();
    Result Stop();
    Result Hold();
    Result Unhold();
    // manager: the one holding the call; NotAvailable when it does not.
    Result Join(CallManager& manager, std::int32_t callId);
    Result Leave(CallManager& manager, std::int32_t callId);
    Result SetMuted(std::int32_t callId, bool muted);
    bool HasCall(std::int32_t callId) const;
    std::int32_t CallCount() const;
    void SetInputDevice(std::uint8_t index);
    void SetOutputDevice(std::uint8_t index);
    // Returns every call to an ordinary call (each leaves, as by Leave) and
    // waits for calls that are leaving on another thread (hanging up).
    void ReleaseCalls();

    void callSourceChanged(std::int32_t callId, CrvMedia::MediaStreamSource* source) override;
    void callLeft(std::int32_t callId) override;

  private:
    struct Member {
        std::unique_ptr<CrvMedia::ConferencePeer> peer;
        CallManager* manager;
        std::shared_ptr<ApplEventQueue> events;
    };
    struct CallRef {
        std::int32_t callId;
        CallManager* manager;
    };

    // The local user leaves: the endpoint goes from the device and the mix.
    void ReleaseEndpoint();
    void StartThread();
    void StopThread();
    void Run();
    // One step on the grid: drains `missed` steps, then mixes. Answers
    // whether a level report is due, with the levels.
    bool Step(std::int32_t missed, double& inputDb, double& outputDb);
    // The participants in the order the mixer takes them.
    void Relist();
    std::vector<CallRef> CallsOf() const;
    Member* Find(std::int32_t callId);
    const Member* Find(std::int32_t callId) const;

    const std::int32_t id_;
    AudioLayer* const audio_;
    const std::shared_ptr<ApplEventQueue> levels_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool running_ = false;
    bool held_ = false;
    bool stopping_ = false;
    std::vector<Member> members_;
    std::unique_ptr<CrvMedia::AudioMediaStreamSource> endpoint_;
    std::unique_ptr<CrvMedia::AudioDeviceConferencePeer> local_;
    std::array<CrvMedia::ConferencePeer*, CrvMedia::ConferenceMixer::kMaxPeers> mixed_{};
    std::uint8_t mixedCount_ = 0;
    std::uint8_t inputDevice_ = kNoDevice;
    std::uint8_t outputDevice_ = kNoDevice;
    std::int32_t lastReportMs_ = 0;

    // Client thread only.
    std::thread thread_;
};
