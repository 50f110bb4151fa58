#include "media/rtp/rtp_media_stream_source.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "media/create_audio_codec.h"
#include "media/media_clock.h"
#include "media/payload_table.h"
#include "media/real_time_thread.h"

namespace CrvMedia {
namespace {

constexpr std::size_t kMaxPacketsPerStep = 256;
// A packet longer in the socket than a step or two means a clock jump.
constexpr int64_t kLongestWaitMs = 200;
constexpr int32_t kEncodeRoomBytes = 1024;
constexpr uint32_t kRecordingStepBytes =
    MediaSourceRecording::kStepMs * RtpMediaStreamSource::kAudioRate / 1000 * 2;

}  // namespace

// Read's view of the receive ring in samples.
class RtpMediaStreamSource::ReceiveRingAdapter : public PlaybackCompensator::ReceiveRing {
  public:
    explicit ReceiveRingAdapter(AudioRingBuffer& ring) : ring_(ring) {}
    std::size_t Available() const override { return ring_.Available() / 2; }
    std::size_t Read(std::int16_t* samples, std::size_t count) override {
        return ring_.Read(reinterpret_cast<uint8_t*>(samples), static_cast<uint32_t>(count * 2)) /
               2;
    }

  private:
    AudioRingBuffer& ring_;
};

RtpMediaStreamSource::RtpMediaStreamSource(const Settings& settings)
    : MediaStreamSource(kAudioRate, settings.direction),
      settings_(settings),
      dtmf_(FindPayloadEntry(settings.codec) != nullptr
                ? FindPayloadEntry(settings.codec)->clockRate
                : kAudioRate),
      playback_(std::make_unique<PlaybackCompensator>(kAudioRate, settings.compensate)) {
    const PayloadTableEntry* entry = FindPayloadEntry(settings.codec);
    if (entry != nullptr && entry->packetTime != 0) {
        clockRate_ = entry->clockRate;
        packetTime_ = entry->packetTime;
        timestampIncrement_ = packetTime_ * clockRate_ / 1000;
        codec_ = CreateAudioCodec(settings.codec);
    }
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

RtpMediaStreamSource::~RtpMediaStreamSource() {
    Close();
    if (wake_ >= 0) close(wake_);
}

Result RtpMediaStreamSource::Open() {
    if (opened_) return Result::Ok;
    if (codec_ == nullptr) return Result::NotAvailable;
    if (receiveRing_ == nullptr) {
        // Made once and kept to the end: the device callback may still hold
        // the source while its direction changes.
        receiveRing_ = std::make_unique<AudioRingBuffer>(kRingBytes);
        sendRing_ = std::make_unique<AudioRingBuffer>(kRingBytes);
        playbackRing_ = std::make_unique<ReceiveRingAdapter>(*receiveRing_);
        payloads_.resize(kPayloadSlots);
        freePayloads_.reserve(kPayloadSlots);
        for (Payload& payload : payloads_) freePayloads_.push_back(&payload);
    }
    jitter_ = std::make_unique<JitterBuffer>(JitterBuffer::kMediaPathSettings);

    OrtpSession::Config config;
    config.localAddress = settings_.localAddress;
    config.localPort = settings_.localPort;
    config.clockRate = clockRate_;
    config.sendPayloadType = settings_.sendPayloadType;
    config.receivePayloadType = settings_.receivePayloadType;
    config.sendEventPayloadType = settings_.sendEventPayloadType;
    session_ = OrtpSession::Create(config);
    if (session_ == nullptr ||
        (!settings_.remoteAddress.empty() &&
         !session_->SetRemote(settings_.remoteAddress, settings_.remotePort))) {
        session_.reset();
        jitter_.reset();
        return Result::NotAvailable;
    }
    opened_ = true;
    return Result::Ok;
}

Result RtpMediaStreamSource::Close() {
    if (IsStarted()) Stop();
    if (!opened_) return Result::Ok;
    session_.reset();
    // An opened source that never started may still hold received frames.
    ReleaseBufferedFrames();
    jitter_.reset();
    opened_ = false;
    return Result::Ok;
}

Result RtpMediaStreamSource::Start() {
    if (!opened_ || wake_ < 0) return Result::NotAvailable;
    if (IsStarted()) return Result::Ok;
    // Every start, not only the first: a source resumed after a pause would
    // otherwise send the whole pause's packets in a burst to catch up.
    const int32_t first = MediaClockMs() + packetTime_;
    nextSend_ = first;
    MediaStreamSource::Start();
    running_.store(true, std::memory_order_release);
    thread_ = std::thread([this] { Run(); });
    return Result::Ok;
}

Result RtpMediaStreamSource::Stop() {
    running_.store(false, std::memory_order_release);
    if (thread_.joinable()) {
        const uint64_t one = 1;
        // A full counter already wakes the thread, so a failed write is harmless.
        [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
        thread_.join();
        uint64_t drained = 0;
        [[maybe_unused]] const ssize_t read = ::read(wake_, &drained, sizeof drained);
    }
    MediaStreamSource::Stop();
    if (receiveRing_ != nullptr) {
        receiveRing_->Flush();
        sendRing_->Flush();
    }
    dtmf_.Clear();
    ReleaseBufferedFrames();
    return Result::Ok;
}

void RtpMediaStreamSource::ReleaseBufferedFrames() {
    if (jitter_ == nullptr) return;
    void* frame = nullptr;
    while (jitter_->Pop(&frame) == JitterBuffer::kPlay) ReleasePayload(frame);
}

void RtpMediaStreamSource::ReleasePayload(void* payload) {
    freePayloads_.push_back(static_cast<Payload*>(payload));
}

bool RtpMediaStreamSource::Receives() const {
    const int32_t direction = GetDirection();
    return direction == kProducer || direction == kBoth;
}

bool RtpMediaStreamSource::Sends() const {
    const int32_t direction = GetDirection();
    return direction == kConsumer || direction == kBoth;
}

void RtpMediaStreamSource::Run() {
    RaiseAboveTimeSharing();
    pollfd wake{wake_, POLLIN, 0};
    while (running_.load(std::memory_order_acquire)) {
        const int32_t now = MediaClockMs();
        bool more = false;
        int32_t due = 0;
        {
            std::lock_guard lock(sessionMutex_);
            more = TakeArrived(now);
            if (Receives()) PlayOutDue(now);
            if (now >= nextSend_) nextSend_ = SendStep(now);
            due = nextSend_;
        }
        ReportDigits();
        // One step's worth of audio per step, not one codec frame: a 10 ms
        // codec would otherwise record at half speed.
        if (recording_.Recording()) {
            recording_.Step(static_cast<uint32_t>(now), kRecordingStepBytes);
            due = std::min(due, static_cast<int32_t>(recording_.NextStepMs()));
        }
        poll(&wake, 1, more ? 0 : std::max(0, due - MediaClockMs()));
    }
}

void RtpMediaStreamSource::PlayOutDue(int32_t now) {
    const int32_t lead = packetTime_ / 2;
    // Bounded, so that a thread that stalled catches up over a few steps.
    constexpr int kMostFramesPerStep = 16;
    for (int played = 0; played < kMostFramesPerStep && jitter_->Started(); ++played) {
        const int32_t next = jitter_->Next();
        if (next > now + lead) return;
        PlayOut(std::max(now, next));
    }
}

int32_t RtpMediaStreamSource::ReceiveStep(int32_t now) {
    int32_t next = 0;
    {
        std::lock_guard lock(sessionMutex_);
        TakeArrived(now);
        PlayOut(now);
        next = jitter_->Next();
    }
    ReportDigits();
    return next;
}

bool RtpMediaStreamSource::TakeArrived(int32_t now) {
    const bool receiving = Receives();
    const int64_t nowUs = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    OrtpSession::Packet packet;
    std::size_t taken = 0;
    session_->ReadSockets();
    for (; taken < kMaxPacketsPerStep && session_->Receive(packet); ++taken) {
        if (!receiving) continue;
        if (packet.payloadType == settings_.receivePayloadType) {
            if (packet.length > kMaxPayloadBytes || freePayloads_.empty()) continue;
            const int32_t duration =
                codec_->EncodedBytesToMilliseconds(static_cast<int32_t>(packet.length));
            const auto timestamp = static_cast<int32_t>(packet.timestamp / (clockRate_ / 1000));
            // Packets wait in the socket until the step: the jitter buffer
            // wants the time they came. A stamp from a clock that was set
            // meanwhile counts as now.
            const int64_t waitedMs = (nowUs - packet.arrivalUs) / 1000;
            const int32_t arrival =
                packet.arrivalUs > 0 && waitedMs >= 0 && waitedMs <= kLongestWaitMs
                    ? now - static_cast<int32_t>(waitedMs)
                    : now;
            Payload* payload = freePayloads_.back();
            freePayloads_.pop_back();
            payload->length = packet.length;
            std::copy_n(packet.payload, packet.length, payload->bytes.begin());
            if (jitter_->Put(payload, duration, timestamp, arrival) != JitterBuffer::kBuffered) {
                ReleasePayload(payload);
            }
        } else if (packet.payloadType == settings_.receiveEventPayloadType && packet.length > 0 &&
                   digitCount_ < digits_.size()) {
            digits_[digitCount_++] = packet.payload[0];
        }
    }
    return taken == kMaxPacketsPerStep;
}

void RtpMediaStreamSource::ReportDigits() {
    for (std::size_t i = 0; i < digitCount_; ++i) {
        if (settings_.dtmfReceived) settings_.dtmfReceived(digits_[i]);
    }
    digitCount_ = 0;
}

void RtpMediaStreamSource::PlayOut(int32_t now) {
    const int32_t frameTime = codec_->FrameSamples() * 1000 / kAudioRate;
    int16_t pcm[kDecodeRoomSamples];
    void* frame = nullptr;
    for (;;) {
        const int result = jitter_->Get(&frame, now, frameTime);
        if (result == JitterBuffer::kLate) {
            ReleasePayload(frame);
            continue;
        }
        if (result == JitterBuffer::kPlay) {
            auto* payload = static_cast<Payload*>(frame);
            int32_t input = static_cast<int32_t>(payload->length);
            int32_t room = kDecodeRoomSamples;
            if (codec_->Decode(&input, payload->bytes.data(), &room, pcm) == 0) {
                WriteReceived(pcm, kDecodeRoomSamples - room);
            }
            ReleasePayload(payload);
        } else if (result == JitterBuffer::kNothingToPlay) {
            int32_t count = std::min(frameTime * kAudioRate / 1000, kDecodeRoomSamples);
            const int32_t wanted = count;
            if (codec_->Conceal(&count, pcm) == 0) WriteReceived(pcm, wanted - count);
        }
        return;
    }
}

void RtpMediaStreamSource::WriteReceived(const int16_t* samples, int32_t count) {
    if (count <= 0) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
    receiveRing_->Write(bytes, static_cast<uint32_t>(count) * 2);
    recording_.FeedReceived(bytes, static_cast<uint32_t>(count) * 2);
}

int32_t RtpMediaStreamSource::SendStep(int32_t now) {
    const int32_t frameSamples = codec_->FrameSamples();
    const auto frameBytes = static_cast<uint32_t>(frameSamples) * 2;
    if (Sends() && sendRing_->Available() >= frameBytes) {
        int16_t pcm[kDecodeRoomSamples];
        if (sendRing_->Read(reinterpret_cast<uint8_t*>(pcm), frameBytes) == frameBytes) {
            recording_.FeedSent(reinterpret_cast<const uint8_t*>(pcm), frameBytes);
            uint8_t encoded[kEncodeRoomBytes];
            const int32_t offered =
                std::min(codec_->SamplesToEncodedBytes(frameSamples), kEncodeRoomBytes);
            int32_t count = frameSamples;
            int32_t room = offered;
            if (codec_->Encode(&count, pcm, &room, encoded) == 0 && room < offered) {
                session_->Send(settings_.sendPayloadType, false, sendTimestamp_, encoded,
                               static_cast<std::size_t>(offered - room));
            }
        }
    }
    if (Sends()) SendDtmfPackets(now);
    // The timestamp follows the sampling clock: a tick without audio leaves a
    // gap the receiver conceals instead of shrinking its timeline.
    sendTimestamp_ += timestampIncrement_;
    return nextSend_ + packetTime_;
}

void RtpMediaStreamSource::SendDtmfPackets(int32_t now) {
    const std::optional<DtmfSender::Packet> packet = dtmf_.Next(now);
    if (!packet) return;
    // Every packet of one event carries the event's start time.
    if (packet->start) eventTimestamp_ = sendTimestamp_;
    session_->Send(settings_.sendEventPayloadType, packet->start, eventTimestamp_,
                   packet->payload.data(), packet->payload.size());
}

Result RtpMediaStreamSource::Pull(uint8_t* buffer, int32_t* length) {
    return Read(buffer, length);
}

Result RtpMediaStreamSource::Push(const uint8_t* buffer, int32_t length) {
    return Write(buffer, length);
}

Result RtpMediaStreamSource::Read(uint8_t* buffer, int32_t* length) {
    if (buffer == nullptr || length == nullptr) return Result::InvalidArgument;
    if (!Receives() || !IsStarted() || *length <= 0 || receiveRing_ == nullptr)
        return Result::NotAvailable;
    const auto count = static_cast<std::size_t>(*length / 2);
    const PlaybackCompensator::Result result =
        playback_->Read(reinterpret_cast<int16_t*>(buffer), count,
                        static_cast<uint32_t>(MediaClockMs()), *playbackRing_);
    *length = static_cast<int32_t>(result.delivered * 2);
    return Result::Ok;
}

Result RtpMediaStreamSource::Write(const uint8_t* buffer, int32_t length) {
    if (buffer == nullptr) return Result::InvalidArgument;
    if (!Sends() || !IsStarted() || sendRing_ == nullptr) return Result::NotAvailable;
    if (length > 0) sendRing_->Write(buffer, static_cast<uint32_t>(length));
    return Result::Ok;
}

Result RtpMediaStreamSource::SendDtmf(uint8_t eventCode, int32_t durationMs) {
    return dtmf_.Enqueue(eventCode, durationMs);
}

void RtpMediaStreamSource::SetMediaDirection(Direction direction) {
    const bool received = Receives();
    const bool sent = Sends();
    std::lock_guard lock(sessionMutex_);
    SetDirection(direction);
    if (receiveRing_ == nullptr) return;
    if (received != Receives()) {
        receiveRing_->Flush();
        ReleaseBufferedFrames();
        // Playout resumes on a fresh schedule rather than concealing the
        // whole pause at once.
        if (jitter_ != nullptr)
            jitter_ = std::make_unique<JitterBuffer>(JitterBuffer::kMediaPathSettings);
    }
    if (sent && !Sends()) {
        sendRing_->Flush();
        dtmf_.Clear();
    }
}

void RtpMediaStreamSource::StartRecording(FileMediaStreamSource* recorder, int32_t mode) {
    recording_.Start(recorder, mode, static_cast<uint32_t>(MediaClockMs()));
}

void RtpMediaStreamSource::StopRecording() {
    recording_.Stop();
}

bool RtpMediaStreamSource::SendKeepAlive() {
    std::lock_guard lock(sessionMutex_);
    if (!opened_ || IsStarted() || settings_.remoteAddress.empty()) return false;
    return session_->SendKeepAlive(kKeepAlivePayloadType, sendTimestamp_);
}

Result RtpMediaStreamSource::SetRemote(const std::string& address, uint16_t port) {
    std::lock_guard lock(sessionMutex_);
    settings_.remoteAddress = address;
    settings_.remotePort = port;
    if (session_ == nullptr) return Result::Ok;
    return session_->SetRemote(address, port) ? Result::Ok : Result::NotAvailable;
}

int32_t RtpMediaStreamSource::JitterDelay() const {
    std::lock_guard lock(sessionMutex_);
    return jitter_ != nullptr ? jitter_->GetDelay() : 0;
}

}  // namespace CrvMedia
