#include "conference.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <span>

#include "appl_event_queue.h"
#include "appl_events.h"
#include "audio_layer.h"
#include "audio_level_accumulator.h"
#include "call.h"
#include "call_manager.h"
#include "engine_log.h"
#include "media/device_source_tables.h"
#include "media/media_clock.h"
#include "media/mixing_schedule.h"
#include "media/real_time_thread.h"

using CrvMedia::AudioLevelAccumulator;
using CrvMedia::DeviceSourceTables;
using CrvMedia::MediaStreamSource;

namespace {

// The local endpoint's rings hold a second of audio at the conference rate,
// of which they keep 100 ms: enough for a device period of any sound card,
// and the most the local user's delay can grow by when the sound card's
// clock and the mixer's drift apart.
constexpr std::uint32_t kEndpointRingBytes = 16384;
constexpr std::uint32_t kEndpointQueuedBytes = 1600;
constexpr std::int32_t kLevelReportMs = 120;

bool CanTalk(CallState state) {
    return state == CallState::EarlyMedia || state == CallState::Connected ||
           state == CallState::OnHold;
}

}  // namespace

Conference::Conference(std::int32_t id, AudioLayer* audio, std::shared_ptr<ApplEventQueue> levels)
    : id_(id), audio_(audio), levels_(std::move(levels)) {
    members_.reserve(kMaxCalls);
}

Conference::~Conference() {
    StopThread();
    ReleaseEndpoint();
}

Result Conference::Start() {
    {
        const std::lock_guard lock(mutex_);
        if (running_ || held_) return Result::NotAvailable;
    }
    auto endpoint = std::make_unique<CrvMedia::AudioMediaStreamSource>(
        kSampleRate, MediaStreamSource::kBoth, kEndpointRingBytes, kEndpointQueuedBytes);
    endpoint->Open();
    endpoint->Start();
    // Without a device the calls still hear each other.
    if (audio_ != nullptr) {
        UseDevice(input_);
        UseDevice(output_);
        if (audio_->Attach(DeviceSourceTables::kSpeaker, endpoint.get()) != Result::Ok ||
            audio_->Attach(DeviceSourceTables::kMicrophone, endpoint.get()) != Result::Ok) {
            EngineLog::Write("conference %d: the sound device refused the local user\n", id_);
        }
    }
    {
        const std::lock_guard lock(mutex_);
        local_ = std::make_unique<CrvMedia::AudioDeviceConferencePeer>(endpoint.get());
        endpoint_ = std::move(endpoint);
        running_ = true;
        Relist();
    }
    StartThread();
    return Result::Ok;
}

Result Conference::Stop() {
    {
        const std::lock_guard lock(mutex_);
        if (!running_ || held_) return Result::NotAvailable;
    }
    StopThread();
    ReleaseEndpoint();
    return Result::Ok;
}

void Conference::ReleaseEndpoint() {
    std::unique_ptr<CrvMedia::AudioMediaStreamSource> endpoint;
    {
        const std::lock_guard lock(mutex_);
        running_ = false;
        local_.reset();
        Relist();
        endpoint = std::move(endpoint_);
    }
    if (!endpoint) return;
    if (audio_ != nullptr) {
        audio_->Detach(DeviceSourceTables::kSpeaker, endpoint->GetId());
        audio_->Detach(DeviceSourceTables::kMicrophone, endpoint->GetId());
        ReturnDevice(input_);
        ReturnDevice(output_);
    }
    endpoint->Close();
}

Result Conference::Hold() {
    {
        const std::lock_guard lock(mutex_);
        if (held_) return Result::NotAvailable;
        held_ = true;
    }
    StopThread();
    // A call that cannot be held now (early media) keeps talking to nobody.
    for (const CallRef& call : CallsOf()) call.manager->callHold(call.callId);
    return Result::Ok;
}

Result Conference::Unhold() {
    bool running = false;
    {
        const std::lock_guard lock(mutex_);
        if (!held_) return Result::NotAvailable;
        held_ = false;
        running = running_;
    }
    for (const CallRef& call : CallsOf()) call.manager->callUnhold(call.callId);
    if (running) StartThread();
    return Result::Ok;
}

Result Conference::Join(CallManager& manager, std::int32_t callId) {
    enum class HoldChange { None, Hold, Unhold } change = HoldChange::None;
    auto peer = std::make_unique<CrvMedia::ConferencePeer>(nullptr, callId);
    auto events = manager.eventQueue();
    const Result joined = manager.withCall(callId, [&](Call& call) {
        if (!CanTalk(call.state()) || call.inConference()) return Result::NotAvailable;
        {
            const std::lock_guard lock(mutex_);
            if (members_.size() >= static_cast<std::size_t>(kMaxCalls)) return Result::NotAvailable;
            if (call.state() == CallState::OnHold && !held_) change = HoldChange::Unhold;
            if (call.state() != CallState::OnHold && held_) change = HoldChange::Hold;
            members_.push_back({std::move(peer), &manager, std::move(events)});
            Relist();
        }
        // Lets the conference have the call's source (callSourceChanged).
        const Result answer = call.JoinConference(id_, this);
        if (answer != Result::Ok) {
            const std::lock_guard lock(mutex_);
            members_.pop_back();
            Relist();
        }
        return answer;
    });
    if (joined != Result::Ok) return joined;
    if (change == HoldChange::Unhold) manager.callUnhold(callId);
    if (change == HoldChange::Hold) manager.callHold(callId);
    return Result::Ok;
}

Result Conference::Leave(CallManager& manager, std::int32_t callId) {
    return manager.withCall(callId, [this](Call& call) {
        return call.conference() == this ? call.LeaveConference() : Result::NotAvailable;
    });
}

Result Conference::SetMuted(std::int32_t callId, bool muted) {
    const std::lock_guard lock(mutex_);
    Member* member = Find(callId);
    if (member == nullptr) return Result::NotAvailable;
    member->peer->SetMuted(muted);
    return Result::Ok;
}

bool Conference::HasCall(std::int32_t callId) const {
    const std::lock_guard lock(mutex_);
    return Find(callId) != nullptr;
}

std::int32_t Conference::CallCount() const {
    const std::lock_guard lock(mutex_);
    return static_cast<std::int32_t>(members_.size());
}

Result Conference::SetInputDevice(std::int32_t index) {
    return ChooseDevice(input_, index);
}

Result Conference::SetOutputDevice(std::int32_t index) {
    return ChooseDevice(output_, index);
}

Result Conference::ChooseDevice(DeviceChoice& device, std::int32_t index) {
    if (audio_ == nullptr || index < 0 ||
        index >= std::min<std::int32_t>(audio_->DeviceCount(), kNoDevice)) {
        return Result::NotAvailable;
    }
    device.chosen = static_cast<std::uint8_t>(index);
    bool local = false;
    {
        const std::lock_guard lock(mutex_);
        local = endpoint_ != nullptr;
    }
    if (local) UseDevice(device);
    return Result::Ok;
}

void Conference::UseDevice(DeviceChoice& device) {
    const std::int32_t current = (audio_->*device.current)();
    if (device.chosen == kNoDevice || current == device.chosen) return;
    // Unless the layer is still where the conference put it, the device in
    // use now is the one to give back.
    if (current != device.movedTo) device.movedFrom = current;
    if ((audio_->*device.select)(device.chosen) == Result::Ok) device.movedTo = device.chosen;
}

void Conference::ReturnDevice(DeviceChoice& device) {
    const bool untouched = device.movedTo >= 0 && (audio_->*device.current)() == device.movedTo;
    if (untouched && device.movedFrom >= 0 && device.movedFrom != device.movedTo) {
        (audio_->*device.select)(device.movedFrom);
    }
    device.movedTo = -1;
    device.movedFrom = -1;
}

void Conference::ReleaseCalls() {
    for (const CallRef& call : CallsOf()) {
        // A call the manager no longer holds is hanging up and leaves by itself.
        Leave(*call.manager, call.callId);
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return members_.empty(); });
}

void Conference::callSourceChanged(std::int32_t callId, MediaStreamSource* source) {
    const std::lock_guard lock(mutex_);
    if (Member* member = Find(callId)) member->peer->SetSource(source);
}

void Conference::callLeft(std::int32_t callId) {
    std::shared_ptr<ApplEventQueue> events;
    std::unique_ptr<CrvMedia::ConferencePeer> peer;
    {
        const std::lock_guard lock(mutex_);
        const auto it = std::find_if(members_.begin(), members_.end(), [callId](const Member& m) {
            return m.peer->CallId() == callId;
        });
        if (it == members_.end()) return;
        events = std::move(it->events);
        peer = std::move(it->peer);
        members_.erase(it);
        Relist();
    }
    changed_.notify_all();
    if (events) events->post(ApplEvents::CallLeftConference(id_, callId));
}

void Conference::StartThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = false;
        lastReportMs_ = CrvMedia::MediaClockMs();
    }
    thread_ = std::thread([this] { Run(); });
}

void Conference::StopThread() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void Conference::Run() {
    CrvMedia::RaiseAboveTimeSharing();
    CrvMedia::MixingSchedule schedule(CrvMedia::MixingSchedule::Clock::now(),
                                      std::chrono::milliseconds(kStepMs));
    std::unique_lock lock(mutex_);
    while (!changed_.wait_until(lock, schedule.Deadline(), [this] { return stopping_; })) {
        double inputDb = 0;
        double outputDb = 0;
        const bool report =
            Step(schedule.Advance(CrvMedia::MixingSchedule::Clock::now()), inputDb, outputDb);
        if (report) {
            // Posting allocates and takes the queue's lock: not under ours.
            lock.unlock();
            levels_->post(ApplEvents::CallAudioLevels(id_, inputDb, outputDb));
            lock.lock();
        }
    }
    lock.unlock();
    if (levels_) {
        levels_->post(ApplEvents::CallAudioLevels(id_, AudioLevelAccumulator::kSilenceDb,
                                                  AudioLevelAccumulator::kSilenceDb));
    }
}

bool Conference::Step(std::int32_t missed, double& inputDb, double& outputDb) {
    const std::span<CrvMedia::ConferencePeer* const> peers(mixed_.data(), mixedCount_);
    for (std::int32_t step = 0; step < missed; ++step) {
        for (CrvMedia::ConferencePeer* peer : peers) peer->Collect(kFrameSamples, kSampleRate);
    }
    CrvMedia::ConferenceMixer::Step(peers, kFrameSamples, kSampleRate);
    const std::int32_t now = CrvMedia::MediaClockMs();
    if (!levels_ || !local_ || now - lastReportMs_ <= kLevelReportMs) return false;
    lastReportMs_ = now;
    inputDb = local_->InputLevel().LevelDb();
    outputDb = local_->OutputLevel().LevelDb();
    return true;
}

void Conference::Relist() {
    mixedCount_ = 0;
    if (local_) mixed_[mixedCount_++] = local_.get();
    for (const Member& member : members_) mixed_[mixedCount_++] = member.peer.get();
}

std::vector<Conference::CallRef> Conference::CallsOf() const {
    const std::lock_guard lock(mutex_);
    std::vector<CallRef> calls;
    calls.reserve(members_.size());
    for (const Member& member : members_) calls.push_back({member.peer->CallId(), member.manager});
    return calls;
}

Conference::Member* Conference::Find(std::int32_t callId) {
    for (Member& member : members_) {
        if (member.peer->CallId() == callId) return &member;
    }
    return nullptr;
}

const Conference::Member* Conference::Find(std::int32_t callId) const {
    for (const Member& member : members_) {
        if (member.peer->CallId() == callId) return &member;
    }
    return nullptr;
}
