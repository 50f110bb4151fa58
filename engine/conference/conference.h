#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_layer.h"
#include "call_conference.h"
#include "media/audio_device_conference_peer.h"
#include "media/audio_media_stream_source.h"
#include "media/conference_mixer.h"
#include "media/conference_peer.h"
#include "media/result.h"

class ApplEventQueue;
class CallManager;

// One conference: the local user (through an endpoint on the sound device,
// while the conference runs) and up to fifteen calls of any technology
// (through their own media sources), mixed by a thread of its own every
// 10 ms so that each hears all the others (ConferenceMixer, on the grid of
// MixingSchedule).
//
// Locks: the conference lock guards the participants and the flags; the
// mixing thread holds it for each step and for nothing else. The device
// choices belong to the client thread, and devices open outside every lock,
// so the mix goes on while they do.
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
    // The device the local user records from or plays to, as an index into
    // the sound layer's list: Ok, or NotAvailable for an index not in it or without a
    // sound layer. While the local user takes part, the layer moves to it,
    // and when it leaves (Stop, destruction) the layer returns to the device
    // it had, unless another was chosen for it meanwhile. The layer has one
    // pair of devices, so ordinary calls, sounds and other conferences move
    // with it: the last choice wins.
    Result SetInputDevice(std::int32_t index);
    Result SetOutputDevice(std::int32_t index);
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
    // One direction's device: the conference's choice, and while the layer
    // is moved to it, what it moved from.
    struct DeviceChoice {
        std::int32_t (AudioLayer::*current)() const;
        Result (AudioLayer::*select)(std::int32_t);
        std::uint8_t chosen = kNoDevice;
        std::int32_t movedTo = -1;
        std::int32_t movedFrom = -1;
    };

    Result ChooseDevice(DeviceChoice& device, std::int32_t index);
    void UseDevice(DeviceChoice& device);
    void ReturnDevice(DeviceChoice& device);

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
    std::int32_t lastReportMs_ = 0;

    // Client thread only.
    std::thread thread_;
    DeviceChoice input_{&AudioLayer::InputDevice, &AudioLayer::SetInputDevice};
    DeviceChoice output_{&AudioLayer::OutputDevice, &AudioLayer::SetOutputDevice};
};
