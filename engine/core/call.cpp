#include "call.h"

#include <initializer_list>

#include "media/file_media_stream_source.h"

namespace {

bool isOneOf(CallState state, std::initializer_list<CallState> states) {
    for (const CallState candidate : states) {
        if (state == candidate) {
            return true;
        }
    }
    return false;
}

}  // namespace

Call::Call(std::int32_t callId, std::int32_t userId, User* user)
    : userId_(userId), callId_(callId), user_(user) {}

Call::~Call() {
    // The stream's thread must let go of the recorder before it is freed.
    if (recording_) {
        StopRecord();
    }
}

void Call::enter(CallState next) {
    previousState_ = state_;
    state_ = next;
}

void Call::setDirections(bool send, bool receive) {
    sendEnabled_ = send;
    receiveEnabled_ = receive;
    if (mediaStream_) {
        mediaStream_->setDirections(send, receive);
    }
}

void Call::ensureMediaStream() {
    if (mediaStream_ && mediaStream_->codec() == codec_) {
        return;
    }
    // The old stream goes first: the new one binds the same port.
    replaceMediaStream(nullptr);
    replaceMediaStream(openMediaStream(codec_));
    if (mediaStream_ && recording_) {
        mediaStream_->startRecording(recorder_.get(), recordMode_);
    }
}

void Call::replaceMediaStream(std::unique_ptr<CallMediaStream> next) {
    if (inConference_ && mediaStream_) {
        conference_->callSourceChanged(callId_, nullptr);
    }
    mediaStream_ = std::move(next);
    if (inConference_ && mediaStream_) {
        mediaStream_->setConferenced(true);
        conference_->callSourceChanged(callId_, mediaStream_->source());
    }
}

void Call::reopenMediaStream() {
    if (!mediaStream_) {
        return;
    }
    replaceMediaStream(nullptr);
    ensureMediaStream();
    setDirections(sendEnabled_, receiveEnabled_);
}

std::unique_ptr<CallMediaStream> Call::openMediaStream(std::int32_t /*codec*/) {
    return nullptr;
}

Result Call::Offer(const char* remote) {
    if (state_ != CallState::Idle || remote == nullptr) {
        return Result::NotAvailable;
    }
    enter(CallState::Offered);
    remoteParty_ = remote;
    return Result::Ok;
}

Result Call::Dial(const char* remote) {
    if (state_ != CallState::Idle || remote == nullptr) {
        return Result::NotAvailable;
    }
    enter(CallState::Dialling);
    remoteParty_ = remote;
    return Result::Ok;
}

Result Call::Ringing() {
    if (state_ != CallState::Offered) {
        return Result::NotAvailable;
    }
    enter(CallState::LocalRinging);
    return Result::Ok;
}

Result Call::RemoteRinging() {
    if (state_ != CallState::Dialling) {
        return Result::NotAvailable;
    }
    enter(CallState::RemoteRinging);
    return Result::Ok;
}

Result Call::Reject() {
    if (!isOneOf(state_, {CallState::Offered, CallState::LocalRinging})) {
        return Result::NotAvailable;
    }
    enter(CallState::Rejected);
    return Result::Ok;
}

Result Call::Refused() {
    if (inConference_ || !isOneOf(state_, {CallState::Idle, CallState::Dialling,
                                           CallState::RemoteRinging, CallState::EarlyMedia})) {
        return Result::NotAvailable;
    }
    const bool leavingEarlyMedia = state_ == CallState::EarlyMedia;
    enter(CallState::Refused);
    if (leavingEarlyMedia) {
        setDirections(false, false);
    }
    return Result::Ok;
}

Result Call::EarlyMedia() {
    if (inConference_) {
        return Result::NotAvailable;
    }
    const CallState from = state_;
    enter(CallState::EarlyMedia);
    // Early media stands in for remote ringing: leaving it must go back there.
    if (from != CallState::Idle && from != CallState::Dialling) {
        previousState_ = CallState::RemoteRinging;
    }
    ensureMediaStream();
    setDirections(sendEnabled_, true);
    return Result::Ok;
}

Result Call::Accept() {
    if (inConference_ ||
        !isOneOf(state_, {CallState::Idle, CallState::Offered, CallState::LocalRinging})) {
        return Result::NotAvailable;
    }
    enter(CallState::Connected);
    ensureMediaStream();
    setDirections(true, true);
    return Result::Ok;
}

Result Call::Answered() {
    if (inConference_ || !isOneOf(state_, {CallState::Idle, CallState::Dialling,
                                           CallState::RemoteRinging, CallState::EarlyMedia})) {
        return Result::NotAvailable;
    }
    enter(CallState::Connected);
    ensureMediaStream();
    setDirections(true, true);
    return Result::Ok;
}

Result Call::Hold() {
    if (state_ != CallState::Connected) {
        return Result::NotAvailable;
    }
    enter(CallState::OnHold);
    if (!inConference_) {
        setDirections(false, false);
    }
    return Result::Ok;
}

Result Call::Unhold() {
    if (!isOneOf(state_, {CallState::OnHold, CallState::Transferring})) {
        return Result::NotAvailable;
    }
    enter(CallState::Connected);
    if (!inConference_) {
        setDirections(true, true);
    }
    return Result::Ok;
}

Result Call::Transfer(const char* target) {
    if (state_ != CallState::Connected || target == nullptr) {
        return Result::NotAvailable;
    }
    enterTransferring();
    return Result::Ok;
}

Result Call::TransferHold() {
    enterTransferring();
    return Result::Ok;
}

void Call::enterTransferring() {
    enter(CallState::Transferring);
    if (!inConference_) {
        setDirections(false, false);
    }
}

Result Call::Hangup() {
    if (inConference_) {
        leaveConference(false);
    }
    const CallState from = state_;
    enter(CallState::Ended);
    if (isOneOf(from, {CallState::EarlyMedia, CallState::Connected, CallState::OnHold,
                       CallState::Transferring})) {
        setDirections(false, false);
        return Result::Ok;
    }
    if (isOneOf(from, {CallState::Offered, CallState::Dialling, CallState::LocalRinging,
                       CallState::RemoteRinging})) {
        return Result::Ok;
    }
    return Result::NotAvailable;
}

Result Call::OpenFile(const char* fileName, std::int32_t mode) {
    constexpr std::int32_t kCodecCount = 31;
    if (recorder_ || fileName == nullptr || codec_ < 0 || codec_ >= kCodecCount) {
        return Result::NotAvailable;
    }
    recordFileName_ = fileName;
    recorder_ = std::make_unique<CrvMedia::FileMediaStreamSource>(recordFileName_);
    recordMode_ = mode;
    return recorder_->Open();
}

Result Call::StartRecord() {
    if (!recorder_ || recording_) {
        return Result::NotAvailable;
    }
    recorder_->Start();
    recording_ = true;
    if (mediaStream_) {
        mediaStream_->startRecording(recorder_.get(), recordMode_);
    }
    return Result::Ok;
}

Result Call::StopRecord() {
    if (!recorder_ || !recording_) {
        return Result::NotAvailable;
    }
    recorder_->Stop();
    recording_ = false;
    if (mediaStream_) {
        mediaStream_->stopRecording();
    }
    return Result::Ok;
}

Result Call::CloseFile() {
    if (!recorder_) {
        return Result::NotAvailable;
    }
    if (recording_) {
        StopRecord();
    }
    const Result closed = recorder_->Close();
    recorder_.reset();
    recordFileName_.clear();
    return closed;
}

void Call::ReleaseMedia() {
    // Out of the mix before the source stops: the mixing thread may be in it.
    if (inConference_ && mediaStream_) {
        conference_->callSourceChanged(callId_, nullptr);
    }
    setDirections(false, false);
    replaceMediaStream(nullptr);
}

Result Call::JoinConference(std::int32_t conferenceId, CallConference* conference) {
    if (inConference_ || conference == nullptr) {
        return Result::NotAvailable;
    }
    inConference_ = true;
    conferenceId_ = conferenceId;
    conference_ = conference;
    if (mediaStream_) {
        mediaStream_->setConferenced(true);
        setDirections(state_ != CallState::EarlyMedia, true);
        conference_->callSourceChanged(callId_, mediaStream_->source());
    }
    return Result::Ok;
}

Result Call::LeaveConference() {
    if (!inConference_) {
        return Result::NotAvailable;
    }
    leaveConference(true);
    return Result::Ok;
}

void Call::leaveConference(bool restoreAudio) {
    CallConference* conference = conference_;
    inConference_ = false;
    conferenceId_ = -1;
    conference_ = nullptr;
    // The conference lets go of the source before the device takes it.
    conference->callLeft(callId_);
    if (!mediaStream_) {
        return;
    }
    if (!restoreAudio) {
        // Switched off first, so that nothing reaches the device on the way out.
        setDirections(false, false);
    }
    mediaStream_->setConferenced(false);
    if (!restoreAudio) {
        return;
    }
    switch (state_) {
        case CallState::Connected:
            setDirections(true, true);
            break;
        case CallState::EarlyMedia:
            setDirections(false, true);
            break;
        default:
            setDirections(false, false);
            break;
    }
}
