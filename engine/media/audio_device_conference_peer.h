#pragma once

#include "audio_level_accumulator.h"
#include "media/conference_peer.h"

namespace CrvMedia {

// The local user's place in a conference: a peer around the device endpoint
// that also measures what the user says (as collected) and hears (as about
// to be delivered), for the conference's level reports. Same threads as
// ConferencePeer.
class AudioDeviceConferencePeer final : public ConferencePeer {
  public:
    explicit AudioDeviceConferencePeer(MediaStreamSource* endpoint);

    void Collect(int32_t samples, uint16_t rate) override;
    void Deliver(int32_t samples, uint16_t rate) override;

    const AudioLevelAccumulator& InputLevel() const { return input_; }
    const AudioLevelAccumulator& OutputLevel() const { return output_; }

  private:
    AudioLevelAccumulator input_;
    AudioLevelAccumulator output_;
};

}  // namespace CrvMedia
