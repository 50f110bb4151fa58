#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "call_conference.h"
#include "call_media_stream.h"
#include "call_state.h"
#include "media/result.h"

class User;

namespace CrvMedia {
class FileMediaStreamSource;
}

// A call as the engine keeps it, the base of SipCall and IaxCall, with the
// state machine every technology shares. Each operation answers Ok when it
// applied and NotAvailable when the current state does not allow it, leaving the call
// unchanged; an applied transition first remembers the state it leaves.
//
// A call belongs to its manager's calls registry, kept there by shared
// pointer, and has a lock of its own (`mutex()`) that guards all of it: its
// state machine and its media, whose opening, starting, stopping and closing
// run under that lock and never under the registry's. The registry's `with`
// takes it; a call taken out of the registry (hang-up) is used by the one
// thread that holds it, with the lock, and destroyed with no lock held.
// Under a call's lock only the locks below it are taken (SDP profile, port
// pool, device tables, event queues), never a registry's.
class Call {
  public:
    static constexpr std::int32_t kNoCodec = 255;

    Call(std::int32_t callId, std::int32_t userId, User* user);
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    virtual ~Call();

    virtual Result Offer(const char* remote);
    virtual Result Dial(const char* remote);
    virtual Result Ringing();
    virtual Result RemoteRinging();
    virtual Result Reject();
    virtual Result Refused();
    virtual Result EarlyMedia();
    virtual Result Accept();
    virtual Result Answered();
    virtual Result Hold();
    virtual Result Unhold();
    virtual Result Transfer(const char* target);
    virtual Result TransferHold();
    virtual Result Hangup();
    // Recording into a WAVE file, fed by the call's media stream (see
    // CallMediaStream::startRecording). OpenFile: Ok when the file was made;
    // NotAvailable with a recorder already, no name, no codec yet, or a file
    // that cannot be created (the recorder then stays until CloseFile).
    // StartRecord and StopRecord: Ok, or NotAvailable without a recorder or
    // when already (not) recording; a stream opened later while recording
    // records too. CloseFile stops a recording first and answers the close's
    // result (NotAvailable when no file was open), or NotAvailable without a
    // recorder.
    virtual Result OpenFile(const char* fileName, std::int32_t mode);
    virtual Result StartRecord();
    virtual Result StopRecord();
    virtual Result CloseFile();
    // Closes the media stream and switches both directions off.
    virtual void ReleaseMedia();
    // While in a conference the call's audio runs through the conference
    // instead of the sound device, both ways whether the call is held or not
    // (early media: received only); leaving gives the device back the audio
    // the call's state calls for. Leaving tells the conference (callLeft).
    virtual Result JoinConference(std::int32_t conferenceId, CallConference* conference);
    virtual Result LeaveConference();

    std::mutex& mutex() const { return mutex_; }

    CallState state() const { return state_; }
    CallState previousState() const { return previousState_; }
    std::int32_t transferFlag() const { return transferFlag_; }
    std::int32_t userId() const { return userId_; }
    std::int32_t callId() const { return callId_; }
    const std::string& remoteParty() const { return remoteParty_; }
    const std::string& secondParty() const { return secondParty_; }
    std::int32_t codec() const { return codec_; }
    User* user() const { return user_; }
    CallMediaStream* mediaStream() const { return mediaStream_.get(); }
    bool inConference() const { return inConference_; }
    std::int32_t conferenceId() const { return conferenceId_; }
    CallConference* conference() const { return conference_; }
    bool sendEnabled() const { return sendEnabled_; }
    const std::string& recordFileName() const { return recordFileName_; }
    CrvMedia::FileMediaStreamSource* recorder() const { return recorder_.get(); }
    std::int32_t recordMode() const { return recordMode_; }
    bool recording() const { return recording_; }
    bool receiveEnabled() const { return receiveEnabled_; }

    void setCodec(std::int32_t codec) { codec_ = codec; }
    void setState(CallState state) { state_ = state; }
    void setTransferFlag(std::int32_t flag) { transferFlag_ = flag; }
    void setRemoteParty(std::string text) { remoteParty_ = std::move(text); }
    void setSecondParty(std::string text) { secondParty_ = std::move(text); }

  protected:
    // Makes the stream for a codec; the base call has no media and answers
    // null. Technologies override it to start their media source.
    virtual std::unique_ptr<CallMediaStream> openMediaStream(std::int32_t codec);
    // Replaces an open media stream with a new one for the current codec in
    // the same directions (the peer moved its media or changed the codec).
    void reopenMediaStream();

  private:
    void enter(CallState next);
    void enterTransferring();
    void setDirections(bool send, bool receive);
    // Makes sure a stream for the current codec is open, replacing one that
    // was opened for another codec (early media negotiated differently).
    void ensureMediaStream();
    // Every change of the stream goes through here, so that a conference
    // never mixes a source that is gone.
    void replaceMediaStream(std::unique_ptr<CallMediaStream> next);
    // restoreAudio: the call goes on, with its audio back on the device.
    void leaveConference(bool restoreAudio);

    mutable std::mutex mutex_;
    bool sendEnabled_ = false;
    bool receiveEnabled_ = false;
    std::unique_ptr<CallMediaStream> mediaStream_;
    std::int32_t codec_ = kNoCodec;
    bool inConference_ = false;
    std::int32_t conferenceId_ = -1;
    CallConference* conference_ = nullptr;
    CallState previousState_ = CallState::Idle;
    std::int32_t userId_;
    std::int32_t callId_;
    User* user_;
    CallState state_ = CallState::Idle;
    std::int32_t transferFlag_ = 0;
    std::string remoteParty_;
    std::string secondParty_;
    std::string recordFileName_;
    std::unique_ptr<CrvMedia::FileMediaStreamSource> recorder_;
    std::int32_t recordMode_ = 0;
    bool recording_ = false;
};
