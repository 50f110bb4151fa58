#pragma once

#include <cstdint>

namespace CrvMedia {
class FileMediaStreamSource;
class MediaStreamSource;
}  // namespace CrvMedia

// The media of one call as the state machine sees it: a stream opened for
// one codec whose directions the call switches. The technologies supply it
// (an RTP or IAX2 media source) through Call::openMediaStream.
class CallMediaStream {
  public:
    virtual ~CallMediaStream() = default;
    virtual std::int32_t codec() const = 0;
    virtual void setDirections(bool send, bool receive) = 0;
    // The call's recording: the source feeds recorder (owned by the call,
    // alive until stopRecording returns) from its own thread in the given
    // mode (0 sent, 1 received, 2 both mixed); see MediaSourceRecording.
    virtual void startRecording(CrvMedia::FileMediaStreamSource* recorder, std::int32_t mode) = 0;
    virtual void stopRecording() = 0;
    // The source a conference mixes the call's audio through.
    virtual CrvMedia::MediaStreamSource* source() = 0;
    // While the call is in a conference its audio goes to the conference
    // instead of the sound device: the source leaves the device tables and
    // runs in every direction the call has switched on.
    virtual void setConferenced(bool conferenced) = 0;
};
