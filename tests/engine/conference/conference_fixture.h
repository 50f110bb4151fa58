#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "appl_event_queue.h"
#include "audio_layer.h"
#include "call.h"
#include "call_manager.h"
#include "media/media_stream_source.h"
#include "object_id_counter.h"
#include "registry.h"
#include "ringing_recorder.h"

// Synthetic participants for conference tests: calls whose media says one
// value all the time and keeps the last frame it was given, a call manager
// over them, a sound device that only notes what was attached, and a handler
// that keeps the conference events.
namespace ConferenceTest {

class Voice final : public CrvMedia::MediaStreamSource {
  public:
    explicit Voice(int16_t value) : MediaStreamSource(8000, kBoth), value_(value) {}

    Result Pull(uint8_t* buffer, int32_t* length) override {
        const std::lock_guard lock(mutex_);
        for (int32_t i = 0; i < *length / 2; ++i) std::memcpy(buffer + 2 * i, &value_, 2);
        return Result::Ok;
    }
    Result Push(const uint8_t* buffer, int32_t length) override {
        const std::lock_guard lock(mutex_);
        heard_.assign(length / 2, 0);
        std::memcpy(heard_.data(), buffer, heard_.size() * 2);
        ++frames_;
        return Result::Ok;
    }
    void Say(int16_t value) {
        const std::lock_guard lock(mutex_);
        value_ = value;
    }
    // The value of the last frame heard when the whole frame held it,
    // else -99999 (nothing heard or a frame of mixed values).
    int Heard() const {
        const std::lock_guard lock(mutex_);
        if (heard_.empty()) return -99999;
        for (const int16_t sample : heard_) {
            if (sample != heard_[0]) return -99999;
        }
        return heard_[0];
    }
    int Frames() const {
        const std::lock_guard lock(mutex_);
        return frames_;
    }

  private:
    mutable std::mutex mutex_;
    int16_t value_;
    std::vector<int16_t> heard_;
    int frames_ = 0;
};

// What a call's media was told.
struct StreamState {
    bool send = false;
    bool receive = false;
    bool conferenced = false;
};

class VoiceStream final : public CallMediaStream {
  public:
    VoiceStream(Voice& voice, StreamState& state) : voice_(voice), state_(state) {}
    std::int32_t codec() const override { return 0; }
    void setDirections(bool send, bool receive) override {
        state_.send = send;
        state_.receive = receive;
    }
    void startRecording(CrvMedia::FileMediaStreamSource*, std::int32_t) override {}
    void stopRecording() override {}
    CrvMedia::MediaStreamSource* source() override { return &voice_; }
    void setConferenced(bool conferenced) override { state_.conferenced = conferenced; }

  private:
    Voice& voice_;
    StreamState& state_;
};

class VoiceCall final : public Call {
  public:
    VoiceCall(std::int32_t id, int16_t value) : Call(id, 0, nullptr), voice(value) {}
    ~VoiceCall() override { ReleaseMedia(); }
    // As when the peer moves its media: a new stream replaces the open one.
    // Under the call's lock.
    void Reopen() { reopenMediaStream(); }
    int Opened() const { return opened_; }

    Voice voice;
    StreamState stream;

  protected:
    std::unique_ptr<CallMediaStream> openMediaStream(std::int32_t) override {
        ++opened_;
        return std::make_unique<VoiceStream>(voice, stream);
    }

  private:
    int opened_ = 0;
};

// A signalling manager over voice calls, noting the holds it was asked for.
class VoiceManager final : public CallManager {
  public:
    explicit VoiceManager(ApplEventHandler& handler)
        : queue_(std::make_shared<ApplEventQueue>(handler)) {}

    // A connected call saying `value`; its id.
    std::int32_t Connect(int16_t value) {
        const std::int32_t id = NextObjectId().take();
        auto call = std::make_shared<VoiceCall>(id, value);
        call->setCodec(0);
        call->Dial("peer");
        call->Answered();
        calls_.insert(id, call);
        byId_[id] = call;
        return id;
    }
    // The call, also once the manager let go of it.
    VoiceCall& Of(std::int32_t id) { return *byId_.at(id); }
    std::vector<std::string> holds() {
        const std::lock_guard lock(mutex_);
        return holds_;
    }

    std::shared_ptr<ApplEventQueue> eventQueue() override { return queue_; }
    std::optional<std::int32_t> addUser(const UserParameters&) override { return std::nullopt; }
    Result removeUser(std::int32_t) override { return Result::NotAvailable; }
    Result registerUser(std::int32_t) override { return Result::NotAvailable; }
    Result unregisterUser(std::int32_t) override { return Result::NotAvailable; }
    Result addUserCodec(std::int32_t, std::int32_t) override { return Result::NotAvailable; }
    Result clearUserCodecList(std::int32_t) override { return Result::NotAvailable; }
    Result setUserEchoCancellation(std::int32_t, bool) override { return Result::NotAvailable; }
    Result callCreate(std::int32_t, const char*, std::int32_t*) override {
        return Result::NotAvailable;
    }
    Result callRinging(std::int32_t) override { return Result::NotAvailable; }
    Result callAccept(std::int32_t) override { return Result::NotAvailable; }
    Result callReject(std::int32_t) override { return Result::NotAvailable; }
    Result callHold(std::int32_t id) override { return noteHold(id, "hold", &Call::Hold); }
    Result callUnhold(std::int32_t id) override { return noteHold(id, "unhold", &Call::Unhold); }
    Result callHangup(std::int32_t id) override {
        const auto call = calls_.extract(id);
        if (!call) return Result::NotAvailable;
        const std::lock_guard lock((*call)->mutex());
        return (*call)->Hangup();
    }
    Result callSendDtmf(std::int32_t, std::int32_t) override { return Result::NotAvailable; }
    Result unattendedTransfer(std::int32_t, const char*) override { return Result::NotAvailable; }
    Result attendedTransfer(std::int32_t, std::int32_t) override { return Result::NotAvailable; }
    Result callOpenFile(std::int32_t, const char*, std::int32_t) override {
        return Result::NotAvailable;
    }
    Result callStartRecord(std::int32_t) override { return Result::NotAvailable; }
    Result callStopRecord(std::int32_t) override { return Result::NotAvailable; }
    Result callCloseFile(std::int32_t) override { return Result::NotAvailable; }
    Result withCall(std::int32_t id, const std::function<Result(Call&)>& op) override {
        return calls_.with(id, op);
    }
    void addCodec(std::int32_t) override {}
    void clearCodecList() override {}

  private:
    Result noteHold(std::int32_t id, const char* what, Result (Call::*operation)()) {
        const Result answer =
            calls_.with(id, [operation](Call& call) { return (call.*operation)(); });
        const std::lock_guard lock(mutex_);
        holds_.push_back(std::string(what) + " " + std::to_string(id));
        return answer;
    }

    std::shared_ptr<ApplEventQueue> queue_;
    Registry<std::shared_ptr<VoiceCall>> calls_;
    std::map<std::int32_t, std::shared_ptr<VoiceCall>> byId_;
    std::mutex mutex_;
    std::vector<std::string> holds_;
};

// A sound device of three that notes the sources in its tables and the
// devices it was moved to ("input 2").
class NotingAudio final : public AudioLayer {
  public:
    Result start(std::int32_t) override { return Result::Ok; }
    Result openStreams() override { return Result::Ok; }
    std::int32_t defaultInputDevice() const override { return 0; }
    std::int32_t defaultOutputDevice() const override { return 0; }
    void stopStreams() override {}
    void terminate() override {}
    void setLevelQueue(std::shared_ptr<ApplEventQueue>) override {}
    Result Attach(std::int32_t table, CrvMedia::MediaStreamSource* source) override {
        tables[table].push_back(source->GetId());
        return Result::Ok;
    }
    Result Detach(std::int32_t table, std::int32_t sourceId) override {
        std::erase(tables[table], sourceId);
        return Result::Ok;
    }
    std::int32_t DeviceCount() const override { return 3; }
    std::int32_t InputDevice() const override { return input; }
    std::int32_t OutputDevice() const override { return output; }
    Result SetInputDevice(std::int32_t index) override { return Move(input, "input ", index); }
    Result SetOutputDevice(std::int32_t index) override { return Move(output, "output ", index); }

    std::map<std::int32_t, std::vector<std::int32_t>> tables;
    std::int32_t input = 0;
    std::int32_t output = 0;
    std::vector<std::string> moves;
    // Runs while a device opens.
    std::function<void()> opening;

  private:
    Result Move(std::int32_t& device, const char* what, std::int32_t index) {
        if (index < 0 || index >= DeviceCount()) return Result::NotAvailable;
        if (opening) opening();
        device = index;
        moves.push_back(what + std::to_string(index));
        return Result::Ok;
    }
};

class ConferenceEvents final : public RingingRecorder {
  public:
    void CallLeftConference(std::int32_t conference, std::int32_t call) override {
        left.emplace_back(conference, call);
    }
    void CallAudioLevels(std::int32_t id, double input, double output) override {
        levels.push_back({id, input, output});
    }

    struct Levels {
        std::int32_t id;
        double input;
        double output;
    };
    std::vector<std::pair<std::int32_t, std::int32_t>> left;
    std::vector<Levels> levels;
};

// Waits (up to 2 s) until the condition holds; the mixing thread's steps
// arrive on real time.
template <typename Condition>
bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace ConferenceTest
