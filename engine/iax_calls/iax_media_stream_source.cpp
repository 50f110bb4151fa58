#include "iax_media_stream_source.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "media/create_audio_codec.h"
#include "media/media_clock.h"
#include "media/payload_table.h"

namespace CrvMedia {
namespace {

constexpr int32_t kDecodeRoomSamples = 512;
constexpr int32_t kEncodeRoomBytes = 1024;
constexpr uint32_t kRecordingStepBytes =
    MediaSourceRecording::kStepMs * IaxMediaStreamSource::kAudioRate / 1000 * 2;
// A thread held up longer than this (a loaded machine) resumes its sending
// cadence from now instead of sending the backlog in a burst.
constexpr int32_t kLongestCatchUpMs = 200;

// As for the RTP source: the lowest real-time priority when allowed, so a
// busy desktop does not starve the call, never above a sound callback.
void RaiseAboveTimeSharing() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // namespace

IaxMediaStreamSource::IaxMediaStreamSource(Settings settings)
    : MediaStreamSource(kAudioRate, settings.direction), settings_(std::move(settings)) {
    const PayloadTableEntry* entry = FindPayloadEntry(settings_.codec);
    if (entry != nullptr && entry->packetTime != 0) {
        packetTime_ = entry->packetTime;
        codec_ = CreateAudioCodec(settings_.codec);
    }
}

IaxMediaStreamSource::~IaxMediaStreamSource() {
    Close();
}

Result IaxMediaStreamSource::Open() {
    if (opened_) return Result::Ok;
    if (codec_ == nullptr) return Result::NotAvailable;
    if (receiveRing_ == nullptr) {
        // Kept to the end: the device callback may hold the source while
        // its direction changes.
        receiveRing_ = std::make_unique<AudioRingBuffer>(kRingBytes);
        sendRing_ = std::make_unique<AudioRingBuffer>(kRingBytes);
        payloads_.resize(kPayloadSlots);
        freePayloads_.reserve(kPayloadSlots);
        for (Payload& payload : payloads_) freePayloads_.push_back(&payload);
    }
    const std::lock_guard lock(mutex_);
    jitter_ = std::make_unique<JitterBuffer>(JitterBuffer::kMediaPathSettings);
    opened_ = true;
    return Result::Ok;
}

Result IaxMediaStreamSource::Close() {
    if (IsStarted()) Stop();
    const std::lock_guard lock(mutex_);
    if (!opened_) return Result::Ok;
    ReleaseBuffered();
    jitter_.reset();
    opened_ = false;
    return Result::Ok;
}

Result IaxMediaStreamSource::Start() {
    if (!opened_) return Result::NotAvailable;
    if (IsStarted()) return Result::Ok;
    {
        const std::lock_guard lock(mutex_);
        nextSend_ = MediaClockMs() + packetTime_;
        running_ = true;
    }
    MediaStreamSource::Start();
    thread_ = std::thread([this] { Run(); });
    return Result::Ok;
}

Result IaxMediaStreamSource::Stop() {
    {
        const std::lock_guard lock(mutex_);
        running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    MediaStreamSource::Stop();
    if (receiveRing_ != nullptr) {
        receiveRing_->Flush();
        sendRing_->Flush();
    }
    const std::lock_guard lock(mutex_);
    ReleaseBuffered();
    return Result::Ok;
}

bool IaxMediaStreamSource::Receives() const {
    const int32_t direction = GetDirection();
    return direction == kProducer || direction == kBoth;
}

bool IaxMediaStreamSource::Sends() const {
    const int32_t direction = GetDirection();
    return direction == kConsumer || direction == kBoth;
}

void IaxMediaStreamSource::ReleaseBuffered() {
    if (jitter_ == nullptr) return;
    void* frame = nullptr;
    while (jitter_->Pop(&frame) == JitterBuffer::kPlay) {
        freePayloads_.push_back(static_cast<Payload*>(frame));
    }
}

void IaxMediaStreamSource::PutVoice(const uint8_t* data, std::size_t length, uint32_t timestampMs) {
    if (data == nullptr || length == 0 || length > kMaxPayloadBytes) return;
    const std::lock_guard lock(mutex_);
    if (!running_ || !Receives() || freePayloads_.empty()) return;
    const bool first = !jitter_->Started();
    Payload* payload = freePayloads_.back();
    freePayloads_.pop_back();
    payload->length = length;
    std::memcpy(payload->bytes.data(), data, length);
    const int32_t duration = codec_->EncodedBytesToMilliseconds(static_cast<int32_t>(length));
    if (jitter_->Put(payload, duration, static_cast<int32_t>(timestampMs), MediaClockMs()) !=
        JitterBuffer::kBuffered) {
        freePayloads_.push_back(payload);
        return;
    }
    // Until the first frame the thread has no playout deadline to wake for.
    if (first) wake_.notify_all();
}

void IaxMediaStreamSource::Run() {
    RaiseAboveTimeSharing();
    const int32_t frameSamples = codec_->FrameSamples();
    std::unique_lock lock(mutex_);
    while (running_) {
        const int32_t now = MediaClockMs();
        if (Receives() && jitter_->Started() && now >= jitter_->Next()) PlayOut(now);
        uint8_t encoded[kEncodeRoomBytes];
        int32_t encodedLength = 0;
        if (now >= nextSend_) {
            encodedLength = TakeSendFrame(encoded, kEncodeRoomBytes);
            nextSend_ += packetTime_;
            if (now - nextSend_ > kLongestCatchUpMs) nextSend_ = now + packetTime_;
        }
        int32_t due = nextSend_;
        if (Receives() && jitter_->Started()) due = std::min(due, jitter_->Next());
        lock.unlock();
        if (encodedLength > 0 && settings_.send) {
            settings_.send(encoded, encodedLength, frameSamples);
        }
        if (recording_.Recording()) {
            recording_.Step(static_cast<uint32_t>(now), kRecordingStepBytes);
            due = std::min(due, static_cast<int32_t>(recording_.NextStepMs()));
        }
        lock.lock();
        if (!running_) break;
        const int32_t wait = std::max(0, due - MediaClockMs());
        wake_.wait_for(lock, std::chrono::milliseconds(wait));
    }
}

void IaxMediaStreamSource::PlayOut(int32_t now) {
    const int32_t frameTime = codec_->FrameSamples() * 1000 / kAudioRate;
    int16_t pcm[kDecodeRoomSamples];
    int32_t produced = 0;
    void* frame = nullptr;
    for (;;) {
        const int result = jitter_->Get(&frame, now, frameTime);
        if (result == JitterBuffer::kLate) {
            freePayloads_.push_back(static_cast<Payload*>(frame));
            continue;
        }
        if (result == JitterBuffer::kPlay) {
            auto* payload = static_cast<Payload*>(frame);
            auto input = static_cast<int32_t>(payload->length);
            int32_t room = kDecodeRoomSamples;
            if (codec_->Decode(&input, payload->bytes.data(), &room, pcm) == 0) {
                produced = kDecodeRoomSamples - room;
            }
            freePayloads_.push_back(payload);
        } else if (result == JitterBuffer::kNothingToPlay) {
            int32_t count = std::min(frameTime * kAudioRate / 1000, kDecodeRoomSamples);
            const int32_t wanted = count;
            if (codec_->Conceal(&count, pcm) == 0) produced = wanted - count;
        }
        break;
    }
    if (produced <= 0) return;
    const auto bytes = static_cast<uint32_t>(produced) * 2;
    receiveRing_->Write(reinterpret_cast<const uint8_t*>(pcm), bytes);
    recording_.FeedReceived(reinterpret_cast<const uint8_t*>(pcm), bytes);
}

int32_t IaxMediaStreamSource::TakeSendFrame(uint8_t* out, int32_t room) {
    const int32_t frameSamples = codec_->FrameSamples();
    const auto frameBytes = static_cast<uint32_t>(frameSamples) * 2;
    if (!Sends() || sendRing_->Available() < frameBytes) return 0;
    int16_t pcm[kDecodeRoomSamples];
    if (sendRing_->Read(reinterpret_cast<uint8_t*>(pcm), frameBytes) != frameBytes) return 0;
    recording_.FeedSent(reinterpret_cast<const uint8_t*>(pcm), frameBytes);
    const int32_t offered = std::min(codec_->SamplesToEncodedBytes(frameSamples), room);
    int32_t count = frameSamples;
    int32_t left = offered;
    if (codec_->Encode(&count, pcm, &left, out) != 0) return 0;
    return offered - left;
}

Result IaxMediaStreamSource::Pull(uint8_t* buffer, int32_t* length) {
    return Read(buffer, length);
}

Result IaxMediaStreamSource::Push(const uint8_t* buffer, int32_t length) {
    return Write(buffer, length);
}

Result IaxMediaStreamSource::Read(uint8_t* buffer, int32_t* length) {
    if (buffer == nullptr || length == nullptr) return Result::InvalidArgument;
    if (!Receives() || !IsStarted() || *length <= 0 || receiveRing_ == nullptr)
        return Result::NotAvailable;
    const auto wanted = static_cast<uint32_t>(*length) & ~1u;
    const uint32_t read = receiveRing_->Read(buffer, wanted);
    // A dry ring plays silence rather than what the caller's buffer held.
    std::memset(buffer + read, 0, wanted - read);
    *length = static_cast<int32_t>(wanted);
    return Result::Ok;
}

Result IaxMediaStreamSource::Write(const uint8_t* buffer, int32_t length) {
    if (buffer == nullptr) return Result::InvalidArgument;
    if (!Sends() || !IsStarted() || sendRing_ == nullptr) return Result::NotAvailable;
    if (length > 0) sendRing_->Write(buffer, static_cast<uint32_t>(length));
    return Result::Ok;
}

void IaxMediaStreamSource::SetMediaDirection(Direction direction) {
    const bool received = Receives();
    const bool sent = Sends();
    {
        const std::lock_guard lock(mutex_);
        SetDirection(direction);
        if (receiveRing_ != nullptr && received != Receives()) {
            receiveRing_->Flush();
            ReleaseBuffered();
            // Playout resumes on a fresh schedule instead of concealing the pause.
            if (jitter_ != nullptr) {
                jitter_ = std::make_unique<JitterBuffer>(JitterBuffer::kMediaPathSettings);
            }
        }
        if (sendRing_ != nullptr && sent && !Sends()) sendRing_->Flush();
    }
    wake_.notify_all();
}

void IaxMediaStreamSource::StartRecording(FileMediaStreamSource* recorder, int32_t mode) {
    recording_.Start(recorder, mode, static_cast<uint32_t>(MediaClockMs()));
    wake_.notify_all();
}

void IaxMediaStreamSource::StopRecording() {
    recording_.Stop();
}

}  // namespace CrvMedia
